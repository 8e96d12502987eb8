import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { act, cleanup, render, screen, fireEvent } from "@testing-library/react";
import { Slider } from "./slider";
import { Selection } from "./selection";
import { useCopyToClipboard } from "./use-copy-to-clipboard";
import { useTitles } from "./use-titles";
import { TYPING_PAUSE_MS, useTypedText, type TypedTextOptions } from "./use-typed-text";
import { stubResizeObserver } from "@/tests/jsdom-layout";

beforeAll(stubResizeObserver);
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("Slider", () => {
  it.each([
    ["one value", { value: [40] }, 1],
    ["two default values", { defaultValue: [10, 60] }, 2],
    ["nothing", {}, 2],
  ])("%s", (_name, props, thumbs) => {
    const { container } = render(<Slider {...props} />);
    expect(container.querySelectorAll('[data-slot="slider-thumb"]')).toHaveLength(thumbs);
  });
});

describe("Selection", () => {
  it("shows the custom heading only with a custom option and a spinner while loading", () => {
    render(<Selection selected="" onChange={() => {}} options={[{ value: "a", label: "A" }]} />);
    fireEvent.keyDown(screen.getByRole("combobox"), { key: "Enter" });
    expect(screen.getByRole("option", { name: "A" })).toBeTruthy();
    expect(screen.queryByText("Custom AI Providers")).toBeNull();
    cleanup();
    render(
      <Selection
        selected=""
        onChange={() => {}}
        options={[
          { value: "a", label: "A" },
          { value: "c", label: "Mine", isCustom: true },
        ]}
      />,
    );
    fireEvent.keyDown(screen.getByRole("combobox"), { key: "Enter" });
    expect(screen.getByText("Custom AI Providers")).toBeTruthy();
    cleanup();
    const { rerender } = render(<Selection selected="" onChange={() => {}} options={[]} isLoading />);
    expect(screen.getByRole("combobox").hasAttribute("disabled")).toBe(true);
    expect(screen.getByRole("combobox").textContent).toContain("Loading...");
    rerender(<Selection selected="" onChange={() => {}} options={[]} />);
    expect(screen.getByRole("combobox").hasAttribute("disabled")).toBe(false);
  });
});

function CopyProbe({ onState }: { onState: (s: ReturnType<typeof useCopyToClipboard>) => void }) {
  onState(useCopyToClipboard({ text: "hello" }));
  return null;
}

describe("useTypedText", () => {
  // A field whose text a parent keeps, counting its own renders.
  function setUp(initial: string, options?: TypedTextOptions) {
    const commit = vi.fn();
    let renders = 0;
    function Field({ value }: { value: string }) {
      renders += 1;
      return <input aria-label="field" {...useTypedText(value, commit, options)} />;
    }
    const view = render(<Field value={initial} />);
    const field = screen.getByLabelText<HTMLInputElement>("field");
    return { commit, field, renders: () => renders, give: (value: string) => view.rerender(<Field value={value} />) };
  }

  it("gives every key's text to the store at once, and hands it on once when the keys pause", () => {
    vi.useFakeTimers();
    const store = vi.fn();
    const { commit, field, renders } = setUp("", { store });
    const before = renders();
    for (const text of ["a", "ab", "abc"]) fireEvent.change(field, { target: { value: text } });
    expect(store.mock.calls).toEqual([["a"], ["ab"], ["abc"]]);
    expect(renders()).toBe(before);
    expect(commit).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(TYPING_PAUSE_MS));
    expect(commit.mock.calls).toEqual([["abc"]]);
  });

  // A key that turns the text blank or not blank hands it on at once; the others wait for the
  // pause. The parent here keeps its value, so each case is one key from that value.
  it.each([
    ["the first key into an empty field", "", "k", true, ["k"]],
    ["a blank typed into an empty field", "", " ", true, []],
    ["a key added to a text", "key", "keys", true, []],
    ["the last character deleted", "k", "", true, [""]],
    ["a text cut down to blanks", "a b", "  ", true, ["  "]],
    ["the first key, without blank turns", "", "k", false, []],
  ])("%s", (_name, initial, text, blankTurns, handedOn) => {
    vi.useFakeTimers();
    const { commit, field } = setUp(initial, { blankTurns });
    fireEvent.change(field, { target: { value: text } });
    expect(commit.mock.calls).toEqual(handedOn.map((t) => [t]));
    act(() => vi.advanceTimersByTime(TYPING_PAUSE_MS));
    expect(commit.mock.calls).toEqual([[text]]);
  });

  it("takes a burst of keys without rendering and hands the text on once the keys pause", () => {
    vi.useFakeTimers();
    const { commit, field, renders } = setUp("");
    const before = renders();
    for (const text of ["a", "ab", "abc"]) fireEvent.change(field, { target: { value: text } });
    expect(field.value).toBe("abc");
    expect(renders()).toBe(before);
    expect(commit).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(TYPING_PAUSE_MS));
    expect(commit.mock.calls).toEqual([["abc"]]);
  });

  it("shows a value given from outside, except over keys still waiting to be handed on", () => {
    const { commit, field, give } = setUp("stored");
    give("from the other window");
    expect(field.value).toBe("from the other window");
    fireEvent.change(field, { target: { value: "typed" } });
    give("again from outside");
    expect(field.value).toBe("typed");
    fireEvent.blur(field);
    expect(commit.mock.calls).toEqual([["typed"]]);
    give("typed");
    give("");
    expect(field.value).toBe("");
  });
});

describe("useCopyToClipboard", () => {
  it("keeps the copied mark for 2000 ms after the last copy", async () => {
    vi.useFakeTimers();
    const writeText = vi.fn(() => Promise.resolve());
    vi.stubGlobal("navigator", { ...navigator, clipboard: { writeText } });
    let state!: ReturnType<typeof useCopyToClipboard>;
    render(<CopyProbe onState={(s) => (state = s)} />);
    await act(() => state.handleCopy());
    await act(() => vi.advanceTimersByTimeAsync(1500));
    await act(() => state.handleCopy());
    await act(() => vi.advanceTimersByTimeAsync(1500));
    expect(state.isCopied).toBe(true);
    await act(() => vi.advanceTimersByTimeAsync(500));
    expect(state.isCopied).toBe(false);
    expect(writeText).toHaveBeenCalledWith("hello");
    vi.unstubAllGlobals();
  });

  it("reports a refused copy on the console", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    vi.stubGlobal("navigator", { ...navigator, clipboard: { writeText: () => Promise.reject(new Error("denied")) } });
    let state!: ReturnType<typeof useCopyToClipboard>;
    render(<CopyProbe onState={(s) => (state = s)} />);
    await act(() => state.handleCopy());
    expect(state.isCopied).toBe(false);
    expect(error).toHaveBeenCalledWith("Failed to copy to clipboard.");
    vi.unstubAllGlobals();
  });
});

function TitlesProbe() {
  useTitles();
  return <button title="Send">Send</button>;
}

describe("useTitles", () => {
  it("moves titles aside, including ones added later, and stops on unmount", async () => {
    vi.useFakeTimers();
    const { unmount } = render(<TitlesProbe />);
    await act(() => vi.advanceTimersByTimeAsync(100));
    const button = screen.getByText("Send");
    expect(button.getAttribute("title")).toBeNull();
    expect(button.getAttribute("data-original-title")).toBe("Send");
    expect(document.documentElement.getAttribute("data-titles-disabled")).toBe("true");

    const late = document.createElement("span");
    late.innerHTML = '<i title="inner"></i>';
    document.body.appendChild(late);
    button.setAttribute("title", "Again");
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(late.querySelector("i")!.getAttribute("title")).toBeNull();
    expect(button.getAttribute("data-original-title")).toBe("Again");

    unmount();
    const after = document.createElement("b");
    after.title = "kept";
    document.body.appendChild(after);
    await act(() => vi.advanceTimersByTimeAsync(10));
    expect(after.getAttribute("title")).toBe("kept");
    late.remove();
    after.remove();
  });
});
