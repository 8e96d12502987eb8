import { describe, expect, it } from "vitest";
import { overlayLayout, type LayoutInputs } from "./layout";
import { onlyPlatformModifier } from "./use-overlay-keys";
import { shortcutFailures } from "./use-overlay-app";

const closed: LayoutInputs = {
  panelOpen: false,
  replyOpen: false,
  audioView: false,
  keepEngaged: false,
  micOpen: false,
  messageHistoryOpen: false,
  isFilesPopoverOpen: false,
  response: "",
};

describe("overlay layout", () => {
  it.each([
    ["a closed panel, whatever it holds", { replyOpen: true, messageHistoryOpen: true }, "toolbar"],
    ["an open panel with nothing else", { panelOpen: true }, "composer"],
    ["an answer arriving", { panelOpen: true, replyOpen: true, response: "x".repeat(420) }, "reply"],
    ["an answer longer than 420 characters", { panelOpen: true, replyOpen: true, response: "x".repeat(421) }, "details"],
    ["the conversation list", { panelOpen: true, messageHistoryOpen: true }, "details"],
    ["the attachments", { panelOpen: true, isFilesPopoverOpen: true }, "details"],
    ["conversation mode", { panelOpen: true, replyOpen: true, keepEngaged: true }, "details"],
    ["the microphone", { panelOpen: true, micOpen: true }, "details"],
    ["the system-audio view", { panelOpen: true, audioView: true }, "details"],
  ] as const)("%s gives %s", (_what, state, layout) => {
    expect(overlayLayout({ ...closed, ...state })).toBe(layout);
  });

  it("counts the answer's length in UTF-16 code units", () => {
    expect(overlayLayout({ ...closed, panelOpen: true, replyOpen: true, response: "🌍".repeat(211) })).toBe("details");
  });
});

describe("the bar's modifier", () => {
  const key = (init: KeyboardEventInit) => new KeyboardEvent("keydown", { key: "Enter", ...init });
  it.each([
    [{ ctrlKey: true }, false, true],
    [{ ctrlKey: true, shiftKey: true }, false, false],
    [{ ctrlKey: true, altKey: true }, false, false],
    [{ ctrlKey: true, metaKey: true }, false, false],
    [{ metaKey: true }, false, false],
    [{ metaKey: true }, true, true],
    [{ ctrlKey: true }, true, false],
    [{ ctrlKey: true, isComposing: true }, false, false],
  ])("%o on macOS %s: %s", (init, mac, expected) => {
    expect(onlyPlatformModifier(key(init), mac)).toBe(expected);
  });
});

describe("shortcut registration failures", () => {
  it("keeps the triples with a name and a shortcut", () => {
    expect(shortcutFailures([["toggle_window", "ctrl+backslash", "already taken"], ["", "ctrl+k", "x"], ["focus_input", "", "x"], "not a triple"])).toEqual([
      { action: "toggle_window", key: "ctrl+backslash", error: "already taken" },
    ]);
    expect(shortcutFailures(null)).toEqual([]);
  });
});
