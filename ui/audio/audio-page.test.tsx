import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { installAppNative } from "@/tests/app-native";
import type { FakeBridge } from "@/shell/fake-bridge";
import { AppProvider } from "@/settings/app-context";
import { Audio } from "./audio-page";
import { getOsInstructions, reconcileSelection, type AudioDevice } from "./devices";
import { PROVIDER_CATALOGUE } from "@/ai/provider-catalogue";

globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
} as unknown as typeof ResizeObserver;
// Radix's select opens on pointer events that the test DOM leaves out.
Object.assign(Element.prototype, {
  hasPointerCapture: () => false,
  scrollIntoView: () => undefined,
  releasePointerCapture: () => undefined,
});

const MIC: AudioDevice = { id: "alsa_input.usb", name: "USB Mic", is_default: false };
const BUILTIN_MIC: AudioDevice = { id: "alsa_input.pci", name: "Built-in Mic", is_default: true };
const SPEAKERS: AudioDevice = { id: "alsa_output.pci", name: "Speakers", is_default: true };
const HEADSET: AudioDevice = { id: "bluez_sink.headset", name: "Headset", is_default: false };

let bridge: FakeBridge;
let inputs: AudioDevice[];
let outputs: AudioDevice[];
const stored = () => JSON.parse(localStorage.getItem("selected_audio_devices") ?? "null");

function showPage() {
  bridge = installAppNative({ get_input_devices: () => inputs, get_output_devices: () => outputs });
  render(
    <MemoryRouter>
      <AppProvider catalogue={PROVIDER_CATALOGUE}>
        <Audio />
      </AppProvider>
    </MemoryRouter>,
  );
}

beforeEach(() => {
  localStorage.clear();
  inputs = [BUILTIN_MIC, MIC];
  outputs = [SPEAKERS, HEADSET];
});
afterEach(() => {
  cleanup();
  bridge?.restore();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("reconciling the stored choice", () => {
  const choice = (input: string, output: string) => ({ input: { id: input, name: input }, output: { id: output, name: output } });
  it.each([
    ["both listed", choice(MIC.id, HEADSET.id), [BUILTIN_MIC, MIC], [SPEAKERS, HEADSET], null],
    [
      "nothing stored",
      choice("", ""),
      [MIC, BUILTIN_MIC],
      [HEADSET, SPEAKERS],
      { input: { id: BUILTIN_MIC.id, name: BUILTIN_MIC.name }, output: { id: SPEAKERS.id, name: SPEAKERS.name } },
    ],
    [
      "an unplugged output, the microphone kept",
      choice(MIC.id, "gone"),
      [BUILTIN_MIC, MIC],
      [SPEAKERS],
      { input: { id: MIC.id, name: MIC.id }, output: { id: SPEAKERS.id, name: SPEAKERS.name } },
    ],
    [
      "no default: the first device",
      choice("gone", HEADSET.id),
      [MIC],
      [HEADSET],
      { input: { id: MIC.id, name: MIC.name }, output: { id: HEADSET.id, name: HEADSET.id } },
    ],
    ["no devices at all", choice("gone", "gone"), [], [], { input: { id: "", name: "" }, output: { id: "", name: "" } }],
  ])("%s", (_, storedChoice, ins, outs, expected) => {
    expect(reconcileSelection(storedChoice, ins, outs)).toEqual(expected);
  });
});

describe("the audio page", () => {
  it("stores the default devices on a first visit and shows them", async () => {
    showPage();
    await waitFor(() => expect(stored()).toEqual({ input: { id: BUILTIN_MIC.id, name: BUILTIN_MIC.name }, output: { id: SPEAKERS.id, name: SPEAKERS.name } }));
    expect(screen.getByRole("combobox", { name: "Microphone" }).textContent).toBe("Built-in Mic (Default)");
    expect(screen.getByRole("combobox", { name: "System Audio" }).textContent).toBe("Speakers (Default)");
  });

  it("switches the output device, stores it and confirms for three seconds", async () => {
    showPage();
    await waitFor(() => expect(stored()).not.toBeNull());
    const select = screen.getByRole("combobox", { name: "System Audio" });
    fireEvent.keyDown(select, { key: "ArrowDown" });
    fireEvent.click(await screen.findByRole("option", { name: "Headset" }));
    expect(stored().output).toEqual({ id: HEADSET.id, name: "Headset" });
    expect(stored().input.id).toBe(BUILTIN_MIC.id);
    const block = screen.getByRole("region", { name: "System Audio" });
    expect(within(block).getByText("✓ Output device changed successfully!")).toBeTruthy();
    expect(within(block).getByText("Using: Headset")).toBeTruthy();
    await waitFor(() => expect(within(block).queryByText("Using: Headset")).toBeNull(), { timeout: 4000 });
  });

  it("disables the microphone choice with a hint when there is no microphone", async () => {
    inputs = [];
    showPage();
    await waitFor(() => expect(screen.getByRole("combobox", { name: "Microphone" }).textContent).toBe("No microphones found"));
    expect((screen.getByRole("combobox", { name: "Microphone" }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText("⚠️ Click the refresh button to load your microphone devices.")).toBeTruthy();
    inputs = [MIC];
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Refresh microphone list" })));
    await waitFor(() => expect(stored().input).toEqual({ id: MIC.id, name: MIC.name }));
  });

  it("keeps the lists as they were when the native side fails", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    showPage();
    await waitFor(() => expect(stored()).not.toBeNull());
    bridge.handle("get_output_devices", () => {
      throw "PulseAudio is not running";
    });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Refresh output device list" })));
    expect(log).toHaveBeenCalledWith("Error loading audio devices:", "PulseAudio is not running");
    expect(screen.getByRole("combobox", { name: "System Audio" }).textContent).toBe("Speakers (Default)");
  });

  it("names the settings paths of each platform", () => {
    expect(getOsInstructions("linux")).toEqual({ microphone: "Sound Settings → Input Devices", output: "Sound Settings → Output Devices" });
    expect(getOsInstructions("plan9")).toEqual({ microphone: "your system's sound settings", output: "your system's sound settings" });
  });
});
