import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { createRef } from "react";
import { installFakeBridge, type FakeBridge } from "@/shell/fake-bridge";
import { INITIAL_STATE, type CompletionResult } from "@/chat/use-completion";
import type { SystemAudioResult } from "@/audio/use-system-audio";
import { DEFAULT_VAD_CONFIG } from "@/audio/vad-config";
import { App } from "./app";

// The bar with a stand-in engine whose fields each test sets.
let engine: CompletionResult;
vi.mock("@/chat/use-completion", async (original) => ({
  ...(await original<typeof import("@/chat/use-completion")>()),
  useCompletion: () => engine,
}));
// A stand-in system-audio assistant, so that the record button's choices can be followed.
let systemAudio: SystemAudioResult;
vi.mock("@/audio/use-system-audio", async (original) => ({
  ...(await original<typeof import("@/audio/use-system-audio")>()),
  useSystemAudio: () => systemAudio,
}));
vi.mock("@/settings/app-context", async (original) => ({
  ...(await original<typeof import("@/settings/app-context")>()),
  useApp: () => ({
    screenContextOnSend: false,
    selectedSttProvider: { provider: "", variables: {} },
    allSttProviders: [],
    drobelApiEnabled: false,
    selectedAudioDevices: { input: { id: "", name: "" }, output: { id: "", name: "" } },
  }),
}));

function idleEngine(): CompletionResult {
  return {
    ...INITIAL_STATE,
    setInput: vi.fn(),
    setResponse: vi.fn(),
    removeFile: vi.fn(),
    submit: vi.fn(),
    cancel: vi.fn(),
    reset: vi.fn(),
    setState: vi.fn(),
    enableVAD: false,
    setEnableVAD: vi.fn(),
    micOpen: false,
    setMicOpen: vi.fn(),
    loadConversation: vi.fn(),
    startNewConversation: vi.fn(),
    messageHistoryOpen: false,
    setMessageHistoryOpen: vi.fn(),
    handleKeyPress: vi.fn(),
    handlePaste: vi.fn(),
    isPopoverOpen: false,
    scrollAreaRef: createRef(),
    inputRef: createRef(),
    isFilesPopoverOpen: false,
    setIsFilesPopoverOpen: vi.fn(),
    onRemoveAllFiles: vi.fn(),
    keepEngaged: false,
    setKeepEngaged: vi.fn(),
  } as unknown as CompletionResult;
}

function idleAssistant(): SystemAudioResult {
  return {
    capturing: false,
    isContinuousMode: false,
    isRecordingInContinuousMode: false,
    recordingProgress: 0,
    isProcessing: false,
    isAIProcessing: false,
    lastTranscription: "",
    lastAIResponse: "",
    error: "",
    setupRequired: false,
    isPopoverOpen: false,
    conversation: { id: "", title: "", messages: [], createdAt: 0, updatedAt: 0 },
    useSystemPrompt: true,
    contextContent: "",
    quickActions: [],
    isManagingQuickActions: false,
    showQuickActions: true,
    vadConfig: DEFAULT_VAD_CONFIG,
    screenshot: null,
    scrollAreaRef: createRef(),
    startCapture: vi.fn(async () => undefined),
    stopCapture: vi.fn(async () => undefined),
    startContinuousRecording: vi.fn(async () => undefined),
    manualStopAndSend: vi.fn(async () => undefined),
    ignoreContinuousRecording: vi.fn(async () => undefined),
    updateVadConfiguration: vi.fn(async () => undefined),
    handleQuickActionClick: vi.fn(async () => undefined),
    processWithAI: vi.fn(async () => undefined),
    setScreenshot: vi.fn(),
    setIsPopoverOpen: vi.fn(),
    setConversation: vi.fn(),
    setUseSystemPrompt: vi.fn(),
    setContextContent: vi.fn(),
    startNewConversation: vi.fn(),
    addQuickAction: vi.fn(),
    removeQuickAction: vi.fn(),
    setIsManagingQuickActions: vi.fn(),
    setShowQuickActions: vi.fn(),
  };
}

let bridge: FakeBridge;
beforeEach(() => {
  engine = idleEngine();
  systemAudio = idleAssistant();
  bridge = installFakeBridge({ resize_overlay: () => null, open_dashboard: () => null });
});
afterEach(() => {
  cleanup();
  bridge.restore();
});

const layouts = () => bridge.calls.filter((c) => c.cmd === "resize_overlay").map((c) => c.args.layout);
const panelShown = () => screen.queryByRole("region", { name: "Ask Zorvek" }) !== null;
const toggle = () => fireEvent.click(document.querySelector("[aria-controls=zorvek-panel]")!);

async function show(change: Partial<CompletionResult>, rerender: (ui: React.ReactElement) => void) {
  engine = { ...engine, ...change };
  await act(async () => rerender(<App />));
}

describe("overlay bar", () => {
  it("opens for what appears, sizes the window for it, and stays closed when the user closes it", async () => {
    const { rerender } = render(<App />);
    await act(async () => undefined);
    expect(layouts()).toEqual(["toolbar"]);

    await show({ isPopoverOpen: true, response: "Hi" }, rerender);
    expect(panelShown()).toBe(true);
    expect(layouts().at(-1)).toBe("reply");

    await act(async () => toggle());
    expect(panelShown()).toBe(false);
    expect(engine.setMicOpen).toHaveBeenCalledWith(false);
    expect(layouts().at(-1)).toBe("toolbar");

    // Something that was already showing does not reopen it; something new does.
    await show({ response: "Hi there" }, rerender);
    expect(panelShown()).toBe(false);
    await show({ micOpen: true }, rerender);
    expect(panelShown()).toBe(true);
    expect(layouts().at(-1)).toBe("details");
    await act(async () => toggle());
    await show({ micOpen: false }, rerender);
    expect(panelShown()).toBe(false);

    await show({ attachedFiles: [{ id: "1", name: "a.png", type: "image/png", base64: "QQ==", size: 1 }] }, rerender);
    expect(panelShown()).toBe(true);
  });

  it("opens the dashboard from the logo and reports a refused resize", async () => {
    bridge.handle("resize_overlay", () => {
      throw "no window";
    });
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    render(<App />);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Open Zorvek dashboard" })));
    expect(bridge.calls.some((c) => c.cmd === "open_dashboard")).toBe(true);
    expect(log).toHaveBeenCalledWith("Failed to resize the overlay:", "no window");
    log.mockRestore();
  });

  it.each([
    ["starts a forced capture when idle", {}, "startCapture", [true], "Start recording system audio"],
    ["stops an automatic capture", { capturing: true }, "stopCapture", [], "Stop recording system audio"],
    ["starts a take when manual mode waits", { capturing: true, isContinuousMode: true }, "startContinuousRecording", [], "Start recording system audio"],
    [
      "sends the running take",
      { capturing: true, isContinuousMode: true, isRecordingInContinuousMode: true },
      "manualStopAndSend",
      [],
      "Stop recording system audio",
    ],
  ] as const)("the record button %s", async (_, state, operation, args, label) => {
    systemAudio = { ...systemAudio, ...state };
    render(<App />);
    const button = screen.getByRole("button", { name: label });
    await act(async () => fireEvent.click(button));
    expect(systemAudio[operation]).toHaveBeenCalledTimes(1);
    expect(systemAudio[operation]).toHaveBeenCalledWith(...args);
    const others = (["startCapture", "stopCapture", "startContinuousRecording", "manualStopAndSend"] as const).filter((o) => o !== operation);
    for (const other of others) expect(systemAudio[other]).not.toHaveBeenCalled();
  });

  it("ignores a second press of the record button while the first still runs", async () => {
    let finish: () => void = () => undefined;
    systemAudio.startCapture = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    render(<App />);
    const button = screen.getByRole("button", { name: "Start recording system audio" });
    await act(async () => fireEvent.click(button));
    await act(async () => fireEvent.click(button));
    expect(systemAudio.startCapture).toHaveBeenCalledTimes(1);
    expect((button as HTMLButtonElement).disabled).toBe(true);
    await act(async () => finish());
    expect((button as HTMLButtonElement).disabled).toBe(false);
  });

  it("switches between the chat and the system-audio views, and opens the audio view for setup", async () => {
    const { rerender } = render(<App />);
    await act(async () => toggle());
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "System audio" })));
    expect(screen.getByRole("heading", { name: "System audio" })).toBeTruthy();
    expect(layouts().at(-1)).toBe("details");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Back to chat" })));
    expect(screen.queryByRole("heading", { name: "System audio" })).toBeNull();
    await act(async () => toggle());
    expect(panelShown()).toBe(false);

    systemAudio = { ...systemAudio, isPopoverOpen: true, setupRequired: true };
    await act(async () => rerender(<App />));
    expect(panelShown()).toBe(true);
    expect(screen.getByRole("heading", { name: "System audio" })).toBeTruthy();
    expect(screen.getByText("Setup Required")).toBeTruthy();
  });
});
