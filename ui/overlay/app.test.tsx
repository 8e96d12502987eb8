import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { createRef } from "react";
import { installFakeBridge, type FakeBridge } from "@/shell/fake-bridge";
import { INITIAL_STATE, type CompletionResult } from "@/chat/use-completion";
import { App } from "./app";

// The bar with a stand-in engine whose fields each test sets.
let engine: CompletionResult;
vi.mock("@/chat/use-completion", async (original) => ({
  ...(await original<typeof import("@/chat/use-completion")>()),
  useCompletion: () => engine,
}));
vi.mock("@/app/context/app-context", async (original) => ({
  ...(await original<typeof import("@/app/context/app-context")>()),
  useApp: () => ({ screenContextOnSend: false }),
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

let bridge: FakeBridge;
beforeEach(() => {
  engine = idleEngine();
  bridge = installFakeBridge({ resize_overlay: () => null, open_dashboard: () => null });
});
afterEach(() => {
  cleanup();
  bridge.restore();
});

const layouts = () => bridge.calls.filter((c) => c.cmd === "resize_overlay").map((c) => c.args.layout);
const panelShown = () => screen.queryByRole("region", { name: "Ask Zorvek" }) !== null;
const toggle = () => fireEvent.click(screen.getByRole("button", { expanded: panelShown() }));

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
});
