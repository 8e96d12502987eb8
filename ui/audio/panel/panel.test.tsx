import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { installFakeBridge } from "@/shell/fake-bridge";
import type { Conversation, Message } from "@/chat/records";
import { DEFAULT_VAD_CONFIG, type VadConfig } from "../vad-config";
import { PermissionFlow } from "./permission-flow";
import { ResultsSection } from "./results-section";
import { SettingsPanel } from "./settings-panel";

// Radix sliders measure themselves; the test DOM has no layout to observe.
globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
} as unknown as typeof ResizeObserver;

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function settings(vadConfig: VadConfig, useSystemPrompt = true) {
  const update = vi.fn();
  const setContextContent = vi.fn();
  render(
    <SettingsPanel
      vadConfig={vadConfig}
      updateVadConfiguration={update}
      useSystemPrompt={useSystemPrompt}
      setUseSystemPrompt={vi.fn()}
      contextContent=""
      setContextContent={setContextContent}
    />,
  );
  fireEvent.click(screen.getByRole("button", { name: "Settings" }));
  return { update, setContextContent };
}

describe("system-audio settings", () => {
  it("shows the active preset and replaces both values when another is chosen", () => {
    const { update } = settings({ ...DEFAULT_VAD_CONFIG, sensitivity_rms: 0.0125, noise_gate_threshold: 0.0035 });
    expect(screen.getByRole("button", { name: "Normal" }).getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByText("Balanced for typical conversations")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "High" }));
    expect(update).toHaveBeenCalledWith({ ...DEFAULT_VAD_CONFIG, sensitivity_rms: 0.008, noise_gate_threshold: 0.002 });
  });

  it("reads custom values as custom, with the raw numbers under Advanced Settings", () => {
    settings({ ...DEFAULT_VAD_CONFIG, sensitivity_rms: 0.01 });
    expect(screen.getByText("Custom sensitivity values")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Advanced Settings" }));
    expect(screen.getByText("10.0")).toBeTruthy();
    expect(screen.getByText("1.0s")).toBeTruthy();
    expect(screen.getByText("3.0")).toBeTruthy();
  });

  it("shows the take limit in manual mode and keeps manual mode on reset", () => {
    const manual = { ...DEFAULT_VAD_CONFIG, enabled: false, max_recording_duration_secs: 150, silence_chunks: 99 };
    const { update } = settings(manual);
    expect(screen.getByText("3 min")).toBeTruthy();
    expect(screen.queryByText("Speech Sensitivity")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Advanced Settings" }));
    expect(screen.queryByText("Silence Duration")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Reset to Defaults" }));
    expect(update).toHaveBeenCalledWith({ ...DEFAULT_VAD_CONFIG, enabled: false });
  });

  it("offers the templates only for a custom context", () => {
    settings(DEFAULT_VAD_CONFIG, true);
    expect(screen.getByText("Using default prompt from settings")).toBeTruthy();
    expect(screen.queryByRole("combobox", { name: "Templates" })).toBeNull();
    cleanup();
    settings(DEFAULT_VAD_CONFIG, false);
    expect(screen.getByText("Using custom context below")).toBeTruthy();
    expect(screen.getByRole("combobox", { name: "Templates" })).toBeTruthy();
    expect(screen.getByPlaceholderText("Enter custom system prompt and context...")).toBeTruthy();
  });
});

describe("system-audio results", () => {
  const message = (content: string, role: "user" | "assistant", timestamp: number): Message => ({ id: `${content}`, role, content, timestamp });
  const conversation: Conversation = {
    id: "sysaudio_conv_1_a",
    title: "q1",
    createdAt: 0,
    updatedAt: 300,
    messages: [
      message("q3", "user", 300),
      message("a3", "assistant", 301),
      message("q2", "user", 200),
      message("a2", "assistant", 201),
      message("q1", "user", 100),
      message("a1", "assistant", 101),
    ],
  };

  it("lists earlier exchanges newest first in the conversation view, without the current one", () => {
    render(
      <ResultsSection
        lastTranscription="q3"
        lastAIResponse="a3"
        isAIProcessing={false}
        conversation={conversation}
        conversationView
        setConversationView={vi.fn()}
      />,
    );
    expect(screen.getByRole("heading", { name: "Conversation" })).toBeTruthy();
    const previous = screen.getByText("Previous").parentElement!;
    const texts = within(previous)
      .getAllByText(/^[qa][123]$/)
      .map((e) => e.textContent);
    expect(texts).toEqual(["a2", "q2", "a1", "q1"]);
  });

  it("shows nothing without a transcription or an answer, and the waiting line before the first piece", () => {
    const { container, rerender } = render(
      <ResultsSection
        lastTranscription=""
        lastAIResponse=""
        isAIProcessing={false}
        conversation={conversation}
        conversationView={false}
        setConversationView={vi.fn()}
      />,
    );
    expect(container.textContent).toBe("");
    rerender(
      <ResultsSection
        lastTranscription="Hello?"
        lastAIResponse=""
        isAIProcessing
        conversation={conversation}
        conversationView={false}
        setConversationView={vi.fn()}
      />,
    );
    expect(screen.getByText("Generating response...")).toBeTruthy();
    expect(screen.getByText("Hello?")).toBeTruthy();
  });
});

describe("permission flow", () => {
  it("polls after the request and starts capture 500 ms after the fifth check grants access", async () => {
    vi.useFakeTimers();
    let checks = 0;
    const bridge = installFakeBridge({
      check_system_audio_access: () => ++checks >= 6,
      check_sound_server: () => true,
      request_system_audio_access: () => null,
    });
    const granted = vi.fn();
    const denied = vi.fn();
    render(<PermissionFlow onGranted={granted} onDenied={denied} />);
    await act(async () => undefined);
    expect(screen.getByText("Permission Required")).toBeTruthy();
    expect(denied).toHaveBeenCalledTimes(1);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Grant Permission" })));
    expect(screen.getByText("Enable Zorvek in System Settings (0/20)")).toBeTruthy();
    for (let i = 0; i < 4; i++) await act(async () => vi.advanceTimersByTime(1000));
    expect(screen.getByText("Enable Zorvek in System Settings (4/20)")).toBeTruthy();
    await act(async () => vi.advanceTimersByTime(1000));
    expect(screen.getByText("Permission Granted")).toBeTruthy();
    expect(granted).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(500));
    expect(granted).toHaveBeenCalledTimes(1);
    bridge.restore();
  });

  it("gives up after twenty refused checks", async () => {
    vi.useFakeTimers();
    const bridge = installFakeBridge({ check_system_audio_access: () => false, request_system_audio_access: () => null });
    const denied = vi.fn();
    render(<PermissionFlow onGranted={vi.fn()} onDenied={denied} />);
    await act(async () => undefined);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Grant Permission" })));
    for (let i = 0; i < 25; i++) await act(async () => vi.advanceTimersByTime(1000));
    expect(screen.getByText("Permission Required")).toBeTruthy();
    expect(denied).toHaveBeenCalledTimes(2);
    expect(bridge.calls.filter((c) => c.cmd === "check_system_audio_access")).toHaveLength(21);
    bridge.restore();
  });

  it("without a sound server says so and how to start one, with no permission steps, and checks again", async () => {
    vi.useFakeTimers();
    let serverUp = false;
    const bridge = installFakeBridge({ check_system_audio_access: () => serverUp, check_sound_server: () => serverUp });
    const granted = vi.fn();
    const denied = vi.fn();
    render(<PermissionFlow onGranted={granted} onDenied={denied} />);
    await act(async () => undefined);
    const flow = screen.getByRole("status");
    expect(within(flow).getByText("No Sound Server")).toBeTruthy();
    expect(flow.textContent).toContain("pulseaudio --start");
    expect(flow.textContent).toContain("systemctl --user start pipewire-pulse");
    expect(within(flow).queryByText("Permission Required")).toBeNull();
    expect(
      within(flow)
        .getAllByRole("button")
        .map((b) => b.textContent),
    ).toEqual(["Check Now"]);
    expect(denied).toHaveBeenCalledTimes(1);

    serverUp = true;
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Check Now" })));
    expect(screen.getByText("Permission Granted")).toBeTruthy();
    await act(async () => vi.advanceTimersByTime(500));
    expect(granted).toHaveBeenCalledTimes(1);
    expect(bridge.calls.some((c) => c.cmd === "request_system_audio_access")).toBe(false);
    bridge.restore();
  });
});
