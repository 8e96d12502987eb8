import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, renderHook } from "@testing-library/react";
import { reloadStoredSettings, storedFlag, storedSetting, TYPED_CHANGES_PAUSE_MS } from "./stored-setting";

interface Pair {
  a: number;
  b: number;
}
const parsePair = (text: string): Pair | null => {
  const value: unknown = JSON.parse(text);
  return value && typeof value === "object" && "a" in value && "b" in value ? (value as Pair) : null;
};
const pair = storedSetting<Pair>("test_pair", parsePair, (value) => JSON.stringify(value), { a: 0, b: 0 });
const flag = storedFlag("test_flag", true);
const typed = storedSetting<Pair>("test_typed", parsePair, (value) => JSON.stringify(value), { a: 0, b: 0 }, { typed: true });

const fromOtherWindow = (key: string | null, value: string | null) => {
  if (key === null) localStorage.clear();
  else if (value === null) localStorage.removeItem(key);
  else localStorage.setItem(key, value);
  act(() => void window.dispatchEvent(new StorageEvent("storage", { key, newValue: value })));
};

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("reading", () => {
  it.each([
    ["nothing stored", null, { a: 0, b: 0 }],
    ["a usable value", '{"a":1,"b":2}', { a: 1, b: 2 }],
    ["JSON of another shape", "[1]", { a: 0, b: 0 }],
    ["text that is not JSON (the parser throws)", "{oops", { a: 0, b: 0 }],
  ])("%s", (_name, stored, expected) => {
    if (stored !== null) localStorage.setItem("test_pair", stored);
    expect(pair.read()).toEqual(expected);
  });

  it.each([
    [null, true],
    ["true", true],
    ["false", false],
    ["yes", true],
  ])("a flag stored as %s reads %s", (stored, expected) => {
    if (stored !== null) localStorage.setItem("test_flag", stored);
    expect(flag.read()).toBe(expected);
  });

  it("gives the same object while the stored text is unchanged", () => {
    localStorage.setItem("test_pair", '{"a":1,"b":2}');
    const first = pair.read();
    expect(pair.read()).toBe(first);
    localStorage.setItem("test_pair", '{"a":1,"b":3}');
    expect(pair.read()).not.toBe(first);
  });
});

describe("a component's value", () => {
  it("follows a write made in this window and stores the text", () => {
    const { result } = renderHook(() => pair.useValue());
    act(() => pair.write({ a: 5, b: 6 }));
    expect(result.current).toEqual({ a: 5, b: 6 });
    expect(localStorage.getItem("test_pair")).toBe('{"a":5,"b":6}');
    act(() => pair.clear());
    expect(result.current).toEqual({ a: 0, b: 0 });
    expect(localStorage.getItem("test_pair")).toBeNull();
  });

  it("follows the other window's change of its key, and of the whole store", () => {
    const { result } = renderHook(() => flag.useValue());
    fromOtherWindow("test_flag", "false");
    expect(result.current).toBe(false);
    fromOtherWindow(null, null);
    expect(result.current).toBe(true);
  });

  it("reads only its own key when the other window changes another", () => {
    localStorage.setItem("test_pair", '{"a":1,"b":2}');
    const { result } = renderHook(() => [pair.useValue(), flag.useValue()] as const);
    const getItem = vi.spyOn(Storage.prototype, "getItem");
    fromOtherWindow("test_flag", "false");
    expect(result.current).toEqual([{ a: 1, b: 2 }, false]);
    expect(new Set(getItem.mock.calls.map(([key]) => key))).toEqual(new Set(["test_flag"]));
  });

  it("a write the storage refuses throws and changes nothing shown", () => {
    const { result } = renderHook(() => pair.useValue());
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("full");
    });
    expect(() => pair.writeOrThrow({ a: 9, b: 9 })).toThrow("full");
    expect(result.current).toEqual({ a: 0, b: 0 });
    // The silent write loses the value the same way.
    act(() => pair.write({ a: 7, b: 7 }));
    expect(result.current).toEqual({ a: 0, b: 0 });
    expect(pair.read()).toEqual({ a: 0, b: 0 });
  });

  it("a quiet store reaches the storage and `read` at once, and this window's readers at the next write", () => {
    let renders = 0;
    const { result } = renderHook(() => {
      renders += 1;
      return pair.useValue();
    });
    const before = renders;
    act(() => pair.storeQuietly({ a: 1, b: 1 }));
    act(() => pair.storeQuietly({ a: 1, b: 2 }));
    expect(localStorage.getItem("test_pair")).toBe('{"a":1,"b":2}');
    expect(renders).toBe(before);
    expect(pair.read()).toEqual({ a: 1, b: 2 });
    act(() => pair.write({ a: 1, b: 2 }));
    expect(result.current).toEqual({ a: 1, b: 2 });
  });

  it("a typed setting follows the other window's first change at once and the rest once they pause", () => {
    vi.useFakeTimers();
    let renders = 0;
    const { result } = renderHook(() => {
      renders += 1;
      return typed.useValue();
    });
    const before = renders;
    fromOtherWindow("test_typed", '{"a":1,"b":0}');
    expect(result.current).toEqual({ a: 1, b: 0 });
    for (const b of [1, 2, 3]) {
      fromOtherWindow("test_typed", JSON.stringify({ a: 1, b }));
      expect(typed.read()).toEqual({ a: 1, b });
    }
    expect(renders).toBe(before + 1);
    act(() => vi.advanceTimersByTime(TYPED_CHANGES_PAUSE_MS));
    expect(result.current).toEqual({ a: 1, b: 3 });
    expect(renders).toBe(before + 2);
    vi.useRealTimers();
  });

  it("a reload takes values stored behind its back", () => {
    const { result } = renderHook(() => pair.useValue());
    localStorage.setItem("test_pair", '{"a":3,"b":4}');
    act(() => reloadStoredSettings());
    expect(result.current).toEqual({ a: 3, b: 4 });
  });
});
