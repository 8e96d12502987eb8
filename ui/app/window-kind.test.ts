import { describe, expect, it } from "vitest";
import { windowKind } from "./window-kind";

describe("windowKind", () => {
  it.each([
    ["main", { kind: "routed", overlayBar: true }],
    ["dashboard", { kind: "routed", overlayBar: false }],
    ["capture-overlay-2", { kind: "selection", monitorIndex: 2 }],
    ["capture-overlay-x", { kind: "selection", monitorIndex: 0 }],
    ["capture-overlay-", { kind: "selection", monitorIndex: 0 }],
    ["capture-overlay-12abc", { kind: "selection", monitorIndex: 12 }],
  ])("%s", (label, expected) => {
    expect(windowKind(label)).toEqual(expected);
  });
});
