import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render } from "@testing-library/react";
import { PART_CHARS, partEnd, useProgressiveText } from "./progressive-text";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const paragraph = (n: number) => `Paragraph ${n}: ${"words ".repeat(40)}\n\n`;

describe("where a part ends", () => {
  const size = 100;
  const filler = "x".repeat(120);
  it.each([
    ["at the first blank line past the size", `${filler}\n\nnext\n\nlast`, `${filler}\n\n`.length],
    ["never inside fenced code, whatever its blank lines", `\`\`\`py\n${filler}\n\nmore\n\`\`\`\n\nafter`, `\`\`\`py\n${filler}\n\nmore\n\`\`\`\n\n`.length],
    ["never inside a tilde fence closed by a longer one", `~~~\n${filler}\n\n~~~~\n\nz`, `~~~\n${filler}\n\n~~~~\n\n`.length],
    ["never inside a math block", `$$\n${filler}\n\nx\n$$\n\nafter`, `$$\n${filler}\n\nx\n$$\n\n`.length],
    ["at the end when no blank line follows", `${filler}\nstill the same paragraph`, `${filler}\nstill the same paragraph`.length],
    ["at the end for a short text", "short\n\ntext", "short\n\ntext".length],
  ])("%s", (_, text, end) => {
    expect(partEnd(text, 0, size)).toBe(end);
  });

  it("counts the size from where the part starts", () => {
    const text = paragraph(1) + paragraph(2) + paragraph(3);
    const first = partEnd(text, 0, 10);
    expect(text.slice(0, first)).toBe(paragraph(1));
    expect(text.slice(first, partEnd(text, first, 10))).toBe(paragraph(2));
  });
});

let shown: string[] = [];
function Probe({ text }: { text: string }) {
  shown.push(useProgressiveText(text));
  return null;
}

describe("a long text arriving at once", () => {
  it("is shown a part at a time, each after the page has painted the one before", async () => {
    vi.useFakeTimers();
    shown = [];
    const text = Array.from({ length: 40 }, (_, i) => paragraph(i)).join("");
    render(<Probe text={text} />);
    const first = shown.at(-1)!;
    expect(first.length).toBeGreaterThanOrEqual(PART_CHARS);
    expect(first.length).toBeLessThan(PART_CHARS + paragraph(0).length + 1);
    expect(text.startsWith(first)).toBe(true);

    const parts = new Set([first]);
    for (let frame = 0; frame < 20 && shown.at(-1) !== text; frame++) {
      await act(async () => {
        await vi.advanceTimersByTimeAsync(20);
      });
      parts.add(shown.at(-1)!);
    }
    expect(shown.at(-1)).toBe(text);
    expect(parts.size).toBeGreaterThan(2);
  });

  it("shows a text growing by small pieces whole at every render, and starts again with a new text", () => {
    shown = [];
    const { rerender } = render(<Probe text="Hello" />);
    rerender(<Probe text="Hello, wor" />);
    rerender(<Probe text="Hello, world." />);
    expect(shown.slice(-1)).toEqual(["Hello, world."]);
    expect(shown).not.toContain("");
    const long = paragraph(0).repeat(30);
    rerender(<Probe text={long} />);
    expect(shown.at(-1)!.length).toBeLessThan(long.length);
  });
});
