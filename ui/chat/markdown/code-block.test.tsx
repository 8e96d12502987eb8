import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, render, waitFor } from "@testing-library/react";
import { CodeBlock, highlightable, splitLines } from "./code-block";
import * as highlighter from "./highlighter";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const PYTHON_LINES = ["def greet(name):", "    # say hello", '    return "Hello, " + name', "", 'print(greet("you"))'];
const PYTHON = PYTHON_LINES.join("\n");
// As the block shows them: an empty line holds a line break of its own.
const SHOWN_LINES = PYTHON_LINES.map((line) => line || "\n");

const highlighted = (container: HTMLElement) => container.querySelector("[data-highlighted]") !== null;
const tokens = (container: HTMLElement) => [...container.querySelectorAll("code span span")];

describe("a code block", () => {
  it("shows its code as plain text at once, then coloured through classes, never inline styles", async () => {
    const { container } = render(<CodeBlock code={PYTHON} language="py" incomplete={false} />);
    const code = container.querySelector("code")!;
    expect([...code.children].map((line) => line.textContent)).toEqual(SHOWN_LINES);
    expect(tokens(container)).toEqual([]);

    await waitFor(() => expect(highlighted(container)).toBe(true), { timeout: 30_000 });
    const keyword = tokens(container).find((t) => t.textContent === "def");
    expect(keyword?.className).toMatch(/^zk-tok\d+$/);
    // The same text, line for line, once coloured.
    expect([...code.children].map((line) => line.textContent)).toEqual(SHOWN_LINES);
    expect(container.querySelector("[style]")).toBeNull();
    const rules = [...(document.querySelector<HTMLStyleElement>("style[data-zorvek=code-tokens]")?.sheet?.cssRules ?? [])];
    expect(rules.map((r) => r.cssText).join("\n")).toContain(`.${keyword?.className}`);
  });

  it("stays plain in a language it has no grammar for", async () => {
    const tokenize = vi.spyOn(highlighter, "tokenizeLines");
    const { container } = render(<CodeBlock code={"(defun f (x) x)"} language="lisp" incomplete={false} />);
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(tokenize).not.toHaveBeenCalled();
    expect(container.querySelector("code")?.textContent).toBe("(defun f (x) x)");
    expect(container.querySelector("[data-language=lisp]")).not.toBeNull();
  });

  it("while streaming, colours the complete lines and tokenizes each line once", async () => {
    const tokenize = vi.spyOn(highlighter, "tokenizeLines");
    const lines = ["const a = 1;", "const b = 2;", "const c = a + b;", "console.log(c);"];
    const { container, rerender } = render(<CodeBlock code={`${lines[0]}\nconst b`} language="ts" incomplete />);
    await waitFor(() => expect(tokens(container).length).toBeGreaterThan(0), { timeout: 30_000 });
    // The unfinished line stays plain.
    expect(container.querySelector("code")?.lastElementChild?.textContent).toBe("const b");
    expect(container.querySelector("code")?.lastElementChild?.querySelector("span")).toBeNull();

    rerender(<CodeBlock code={`${lines.slice(0, 3).join("\n")}\ncons`} language="ts" incomplete />);
    await waitFor(() => expect(container.querySelector("code")?.children[2].querySelector("span")).not.toBeNull());
    rerender(<CodeBlock code={lines.join("\n")} language="ts" incomplete={false} />);
    await waitFor(() => expect(highlighted(container)).toBe(true));

    const tokenized = tokenize.mock.calls
      .map(([, code]) => code)
      .join("\n")
      .split("\n");
    expect(tokenized).toEqual(lines);
  });
});

describe("code text", () => {
  it.each([
    ["a\nb", false, "a\nb"],
    ["a\nb", true, "a\n"],
    ["a\nb\n", true, "a\nb\n"],
    ["ab", true, ""],
  ])("of %j (incomplete: %s) can be highlighted up to %j", (code, incomplete, part) => {
    expect(highlightable(code, incomplete)).toBe(part);
  });

  it("splits into lines, a final line break closing the last one", () => {
    expect(splitLines("")).toEqual([]);
    expect(splitLines("a\n\nb")).toEqual(["a", "", "b"]);
    expect(splitLines("a\nb\n")).toEqual(["a", "b"]);
  });
});
