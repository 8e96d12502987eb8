import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { safeLocalStorage } from "./safe-storage";
import { getCustomizableState, updateAlwaysOnTop } from "./customizable";
import { platformFromText } from "@/shell/platform";

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe("safeLocalStorage", () => {
  it("passes values through when storage works", () => {
    safeLocalStorage.setItem("k", "v");
    expect(safeLocalStorage.getItem("k")).toBe("v");
    safeLocalStorage.removeItem("k");
    expect(safeLocalStorage.getItem("k")).toBeNull();
  });

  it("never throws when storage does", () => {
    const boom = () => {
      throw new DOMException("quota", "QuotaExceededError");
    };
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(boom);
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(boom);
    vi.spyOn(Storage.prototype, "removeItem").mockImplementation(boom);
    expect(safeLocalStorage.getItem("k")).toBeNull();
    expect(() => safeLocalStorage.setItem("k", "v")).not.toThrow();
    expect(() => safeLocalStorage.removeItem("k")).not.toThrow();
  });
});

describe("getCustomizableState", () => {
  const defaults = { appIcon: { isVisible: true }, alwaysOnTop: { isEnabled: false }, autostart: { isEnabled: true } };
  it.each([
    ["nothing stored", null, defaults],
    ["one part stored", '{"appIcon":{"isVisible":false}}', { ...defaults, appIcon: { isVisible: false } }],
    [
      "all parts stored",
      '{"appIcon":{"isVisible":false},"alwaysOnTop":{"isEnabled":true},"autostart":{"isEnabled":false}}',
      { appIcon: { isVisible: false }, alwaysOnTop: { isEnabled: true }, autostart: { isEnabled: false } },
    ],
    // A part whose flag is not a boolean would send `undefined` to the native side.
    ["an empty part", '{"appIcon":{}}', defaults],
    ["a flag of the wrong type", '{"alwaysOnTop":{"isEnabled":"yes"},"autostart":{"isEnabled":0}}', defaults],
    ["a part that is not an object", '{"appIcon":true,"autostart":"on"}', defaults],
    ["JSON that is not an object", "[1,2]", defaults],
    ["JSON null", "null", defaults],
  ])("%s", (_name, stored, expected) => {
    if (stored !== null) localStorage.setItem("customizable", stored);
    expect(getCustomizableState()).toEqual(expected);
  });

  it("gives the defaults and logs when the stored text is not JSON", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    localStorage.setItem("customizable", "{not json");
    expect(getCustomizableState()).toEqual(defaults);
    expect(error).toHaveBeenCalledWith("Failed to get customizable state:", expect.anything());
  });

  it("an update writes the whole record", () => {
    updateAlwaysOnTop(true);
    expect(JSON.parse(localStorage.getItem("customizable")!)).toEqual({ ...defaults, alwaysOnTop: { isEnabled: true } });
  });
});

describe("platformFromText", () => {
  it.each([
    ["MacIntel", "macos"],
    ["macOS", "macos"],
    ["Win32", "windows"],
    ["Windows", "windows"],
    ["Linux x86_64", "linux"],
    ["", "linux"],
  ])("%s gives %s", (text, expected) => {
    expect(platformFromText(text)).toBe(expected);
  });
});
