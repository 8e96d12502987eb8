import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, renderHook, waitFor } from "@testing-library/react";
import { installFakeBridge, type FakeBridge } from "@/shell/fake-bridge";
import { useVoiceDetector } from "./use-voice-detector";

// The detector library stands in: each test decides whether it starts.
let startDetector: () => Promise<unknown> = async () => undefined;
vi.mock("@ricky0123/vad-web", () => ({ MicVAD: { new: () => startDetector() } }));

let bridge: FakeBridge;
beforeEach(() => vi.spyOn(console, "warn").mockImplementation(() => undefined));
afterEach(() => {
  bridge?.restore();
  vi.restoreAllMocks();
});

function detect() {
  const noServer = vi.fn();
  const hook = renderHook(() => useVoiceDetector({ id: "default", name: "" }, vi.fn(), noServer));
  return { hook, noServer };
}

describe("the voice detector's start", () => {
  it("is starting until the detector listens", async () => {
    bridge = installFakeBridge();
    let listen: (vad: unknown) => void = () => undefined;
    const asked = vi.fn();
    startDetector = () => {
      asked();
      return new Promise((resolve) => (listen = resolve));
    };
    const { hook, noServer } = detect();
    await waitFor(() => expect(asked).toHaveBeenCalled());
    expect([hook.result.current.starting, hook.result.current.listening]).toEqual([true, false]);
    await act(async () => listen({ listening: true, destroy: vi.fn() }));
    expect([hook.result.current.starting, hook.result.current.listening]).toEqual([false, true]);
    expect(noServer).not.toHaveBeenCalled();
    expect(bridge.calls).toEqual([]);
  });

  it.each([
    ["no sound server answers", false, 1],
    ["a sound server answers (a device or access fault: nothing is reported)", true, 0],
  ])("fails to start when %s", async (_, running, reports) => {
    bridge = installFakeBridge({ check_sound_server: () => running });
    startDetector = () => Promise.reject(new DOMException("Invalid constraint", "OverconstrainedError"));
    const { hook, noServer } = detect();
    expect(hook.result.current.starting).toBe(true);
    await waitFor(() => expect(hook.result.current.starting).toBe(false));
    expect([hook.result.current.starting, hook.result.current.listening]).toEqual([false, false]);
    expect(noServer).toHaveBeenCalledTimes(reports);
  });
});
