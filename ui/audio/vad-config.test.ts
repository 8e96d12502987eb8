import { describe, expect, it } from "vitest";
import { DEFAULT_VAD_CONFIG, activePreset, captureDeviceId, maxDurationMinutes, resetToDefaults, silenceSecondsText } from "./vad-config";
import { isTextField, systemAudioKeyAction } from "./use-system-audio-keys";

describe("sensitivity presets", () => {
  it.each([
    [0.015, 0.005, "low"],
    [0.012, 0.003, "normal"],
    [0.0125, 0.0035, "normal"],
    [0.008, 0.002, "high"],
    [0.01, 0.003, "custom"],
    [0.012, 0.0045, "custom"],
    // Both low and normal are within reach of 0.0135 / 0.004: the first in order wins.
    [0.014, 0.004, "low"],
  ])("sensitivity %s with gate %s is %s", (sensitivity_rms, noise_gate_threshold, preset) => {
    expect(activePreset({ ...DEFAULT_VAD_CONFIG, sensitivity_rms, noise_gate_threshold })).toBe(preset);
  });
});

describe("settings labels", () => {
  it.each([
    [60, 1],
    [90, 2],
    [150, 3],
    [180, 3],
  ])("a %s s take limit reads %s min", (secs, minutes) => {
    expect(maxDurationMinutes({ ...DEFAULT_VAD_CONFIG, max_recording_duration_secs: secs })).toBe(minutes);
  });

  it("reads the silence as seconds at 44100 samples per second", () => {
    expect(silenceSecondsText(DEFAULT_VAD_CONFIG)).toBe("1.0s");
    expect(silenceSecondsText({ ...DEFAULT_VAD_CONFIG, silence_chunks: 180 })).toBe("4.2s");
  });

  it("resets every value but the mode", () => {
    const manual = { ...DEFAULT_VAD_CONFIG, enabled: false, silence_chunks: 100, sensitivity_rms: 0.02 };
    expect(resetToDefaults(manual)).toEqual({ ...DEFAULT_VAD_CONFIG, enabled: false });
  });

  it.each([
    ["default", null],
    ["", ""],
    ["alsa_output.usb", "alsa_output.usb"],
  ])("sends the output %j as device %j", (id, sent) => {
    expect(captureDeviceId(id)).toBe(sent);
  });
});

describe("system-audio view keys", () => {
  const idle = { isPopoverOpen: true, isContinuousMode: true, isRecordingInContinuousMode: false, isProcessing: false, isAIProcessing: false };
  const taking = { ...idle, isRecordingInContinuousMode: true };
  const field = (tag: "input" | "textarea", type = "text") => {
    const el = document.createElement(tag);
    if (el instanceof HTMLInputElement) el.type = type;
    return el;
  };
  const press = (key: string, target: EventTarget | null = document.body, mods: Partial<KeyboardEvent> = {}) => ({
    key,
    target,
    shiftKey: false,
    metaKey: false,
    ctrlKey: false,
    ...mods,
  });

  it.each([
    ["ArrowDown scrolls", press("ArrowDown"), idle, "scroll-down"],
    ["ArrowUp scrolls", press("ArrowUp"), { ...idle, isContinuousMode: false }, "scroll-up"],
    ["Enter starts a take", press("Enter"), idle, "start"],
    ["Enter sends the running take", press("Enter"), taking, "send"],
    ["Space starts a take", press(" "), idle, "start"],
    ["Space does nothing during a take", press(" "), taking, null],
    ["Escape discards the take", press("Escape"), taking, "discard"],
    ["Escape without a take does nothing", press("Escape"), idle, null],
    ["Shift+Enter is left alone", press("Enter", document.body, { shiftKey: true }), idle, null],
    ["Ctrl+Enter is left alone", press("Enter", document.body, { ctrlKey: true }), idle, null],
    ["Enter in automatic mode does nothing", press("Enter"), { ...idle, isContinuousMode: false }, null],
    ["Enter while transcribing does nothing", press("Enter"), { ...taking, isProcessing: true }, null],
    ["nothing while the view is closed", press("ArrowDown"), { ...idle, isPopoverOpen: false }, null],
    ["Enter in the context text area types", press("Enter", field("textarea")), taking, null],
    ["Enter in the quick-action input types", press("Enter", field("input")), idle, null],
    ["arrows in a text field move the caret", press("ArrowUp", field("input")), idle, null],
    ["Space on a checkbox is not a text field", press(" ", field("input", "checkbox")), idle, "start"],
  ])("%s", (_, event, state, action) => {
    expect(systemAudioKeyAction(event, state)).toBe(action);
  });

  it("knows an editable element as a text field", () => {
    const editable = document.createElement("div");
    editable.contentEditable = "true";
    Object.defineProperty(editable, "isContentEditable", { value: true });
    expect(isTextField(editable)).toBe(true);
    expect(isTextField(document.createElement("button"))).toBe(false);
    expect(isTextField(null)).toBe(false);
  });
});
