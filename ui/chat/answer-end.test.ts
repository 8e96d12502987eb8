// The reply area follows its end until the reader moves the view up; the area shrinking and
// growing again before its scroll is reported (a new question clearing a long answer on a busy
// machine) is no move of the reader's, even just after the Enter that sent the question.
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { followAnswerEnd } from "./answer-end";

const VIEW = 100;

/** A scroller whose content height the test sets; its scroll position is kept in range as an
 * engine keeps it, and a scroll is reported only when the test says so (as a frame would). */
function scroller() {
  const area = document.createElement("div");
  let height = VIEW;
  let top = 0;
  const clamp = () => {
    top = Math.max(0, Math.min(top, height - VIEW));
  };
  Object.defineProperties(area, {
    clientHeight: { get: () => VIEW },
    scrollHeight: { get: () => height },
    scrollTop: {
      get: () => top,
      set: (v: number) => {
        top = v;
        clamp();
      },
    },
  });
  area.scrollTo = ((options: ScrollToOptions) => {
    area.scrollTop = options.top ?? 0;
  }) as typeof area.scrollTo;
  document.body.append(area);
  return {
    area,
    grow(to: number) {
      height = to;
      clamp();
    },
    reportScroll: () => area.dispatchEvent(new Event("scroll")),
    below: () => height - top - VIEW,
  };
}

let resized: (() => void)[] = [];
beforeEach(() => {
  resized = [];
  vi.stubGlobal(
    "ResizeObserver",
    class {
      constructor(callback: () => void) {
        resized.push(callback);
      }
      observe() {}
      unobserve() {}
      disconnect() {}
    },
  );
});
afterEach(() => {
  vi.unstubAllGlobals();
  document.body.replaceChildren();
});
const layout = () => {
  for (const callback of resized) callback();
};

const press = (key: string, on: EventTarget = window) => on.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true }));
function questionField() {
  const field = document.createElement("textarea");
  document.body.append(field);
  return field;
}

// What the reader did just before the view moved, and whether the view moved because the last
// answer was cleared (and the next one grew before the frame reported it) or because it scrolled up.
it.each([
  { what: "nothing", reader: null, cleared: true, follows: true },
  { what: "Enter in the question field (the next question)", reader: () => press("Enter", questionField()), cleared: true, follows: true },
  { what: "Home and End in the question field", reader: () => press("Home", questionField()) && press("End", questionField()), cleared: true, follows: true },
  { what: "the wheel", reader: () => window.dispatchEvent(new WheelEvent("wheel", { deltaY: -100 })), cleared: false, follows: false },
  { what: "the up arrow in the question field", reader: () => press("ArrowUp", questionField()), cleared: false, follows: false },
  { what: "Page Up outside a text field", reader: () => press("PageUp", document.body), cleared: false, follows: false },
  { what: "a press on the scroll bar", reader: (area: HTMLElement) => area.dispatchEvent(new Event("pointerdown")), cleared: false, follows: false },
])("after $what, the view moved (cleared: $cleared), the end is followed: $follows", ({ reader, cleared, follows }) => {
  const s = scroller();
  const follower = followAnswerEnd(s.area, () => true);
  s.grow(2000);
  layout();
  s.reportScroll();
  expect(s.below()).toBe(0);

  reader?.(s.area);
  if (cleared) {
    s.grow(50); // the last answer cleared: the view is pulled to the top
    s.grow(1200); // and the next one grew before the frame reported it
  } else s.area.scrollTop = 1000;
  s.reportScroll();

  s.grow(3000);
  layout();
  s.reportScroll();
  expect(s.below() === 0).toBe(follows);
  follower.stop();
});

it("follows again once the reader is back at the end", () => {
  const s = scroller();
  const follower = followAnswerEnd(s.area, () => true);
  s.grow(2000);
  layout();
  s.reportScroll();
  window.dispatchEvent(new WheelEvent("wheel", { deltaY: -100 }));
  s.area.scrollTop = 500;
  s.reportScroll();
  s.grow(2500);
  layout();
  expect(s.area.scrollTop).toBe(500);

  s.area.scrollTop = 2400;
  s.reportScroll();
  s.grow(4000);
  layout();
  expect(s.below()).toBe(0);
  follower.stop();
});
