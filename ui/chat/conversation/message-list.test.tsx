import { afterEach, describe, expect, it } from "vitest";
import { act, cleanup, render, waitFor } from "@testing-library/react";
import { stubResizeObserver } from "@/tests/jsdom-layout";
import type { Message } from "../records";
import { MessageList, estimatedHeight, messageRows } from "./message-list";

afterEach(() => {
  cleanup();
  document.body.replaceChildren();
});

const DAY = 24 * 3600 * 1000;
const at = (day: number, hour: number) => new Date(2026, 2, 3 + day, hour).getTime();

function conversation(count: number): Message[] {
  return Array.from({ length: count }, (_, i) => ({
    id: `msg_${i}`,
    role: i % 2 === 0 ? "user" : "assistant",
    content: i % 2 === 0 ? `Question ${i}` : `Answer ${i}:\n\n\`\`\`python\nprint(${i})\n\`\`\``,
    timestamp: at(Math.floor(i / 500), 9) + i,
  }));
}

/** The list in a scroll area that scrolls as far as the list is tall (jsdom has no layout). */
function inScrollArea(messages: Message[]) {
  stubResizeObserver();
  const viewport = document.createElement("div");
  viewport.dataset.slot = "scroll-area-viewport";
  let top = 0;
  const height = () => parseFloat(viewport.querySelector("ol")?.style.height ?? "0") || 0;
  Object.defineProperties(viewport, {
    clientHeight: { get: () => 800 },
    scrollHeight: { get: () => Math.max(800, height()) },
    scrollTop: { get: () => top, set: (v: number) => void (top = v) },
  });
  viewport.scrollTo = ((options: ScrollToOptions) => {
    top = Math.max(0, Math.min(options.top ?? top, viewport.scrollHeight - 800));
    viewport.dispatchEvent(new Event("scroll"));
  }) as typeof viewport.scrollTo;
  document.body.appendChild(viewport);
  const shown = render(<MessageList messages={messages} streaming={false} loading={false} />, { container: viewport });
  return { ...shown, viewport };
}

/** Scroll events at the pace of a wheel or of an answer followed piece by piece, until stopped. */
function keepScrolling(viewport: HTMLElement): () => void {
  const scroll = () => viewport.dispatchEvent(new Event("scroll"));
  act(scroll);
  const timer = setInterval(scroll, 20);
  return () => clearInterval(timer);
}

describe("the message list", () => {
  it("puts a day row before the first message of each day", () => {
    const messages = conversation(4).map((m, i) => ({ ...m, timestamp: at(i < 3 ? 0 : 1, 10 + i) }));
    expect(messageRows(messages).map((r) => (r.kind === "day" ? `day ${new Date(r.day).getDate()}` : r.message.id))).toEqual([
      "day 3",
      "msg_0",
      "msg_1",
      "msg_2",
      "day 4",
      "msg_3",
    ]);
    expect(messageRows([])).toEqual([]);
    expect(at(1, 0) - at(0, 0)).toBe(DAY);
  });

  it("of a conversation of thousands of messages has only the newest few in the page", () => {
    const messages = conversation(2000);
    const { container } = inScrollArea(messages);
    const shown = [...container.querySelectorAll("li[data-role]")].map((li) => li.getAttribute("data-index"));
    expect(shown.length).toBeGreaterThan(3);
    expect(shown.length).toBeLessThan(100);
    expect(container.textContent).toContain("Answer 1999");
    expect(container.textContent).not.toContain("Question 0");
  });

  it("shows a row's text at once and its formatted form after", async () => {
    const { container } = inScrollArea(conversation(2));
    const answer = () => container.querySelector("li[data-role=assistant]")!;
    expect(answer().textContent).toContain("Answer 1:");
    await waitFor(() => expect(answer().querySelector("code")?.textContent).toBe("print(1)"), { timeout: 30_000 });
  });

  it("formats the answer still streaming while the list scrolls, and rows that came in meanwhile once it stops", async () => {
    const messages = conversation(4);
    const { viewport, container, rerender } = inScrollArea(messages.slice(0, 1));
    const stop = keepScrolling(viewport);
    const code = (index: number) => container.querySelector(`li[data-index="${index}"] code`)?.textContent;
    try {
      rerender(<MessageList messages={messages} streaming loading={false} />);
      // The answer being written is the one being read: it is formatted as it grows.
      await waitFor(() => expect(code(4)).toBe("print(3)"), { timeout: 30_000 });
      // A row that came in during the scroll waits until the scroll is over.
      expect(code(2)).toBeUndefined();
    } finally {
      stop();
    }
    await waitFor(() => expect(code(2)).toBe("print(1)"), { timeout: 30_000 });
  });

  it("estimates taller rows for longer text", () => {
    const row = (content: string) => ({ kind: "message" as const, key: "k", message: { ...conversation(1)[0], content } });
    expect(estimatedHeight(row("short"))).toBeLessThan(estimatedHeight(row("line\n".repeat(30))));
    expect(estimatedHeight(row("x".repeat(1_000_000)))).toBeLessThanOrEqual(4000);
  });
});
