import { afterEach, describe, expect, it, vi } from "vitest";
import { HighlightQueue, SLICE_MS, type Work } from "./highlight-queue";

/** A page whose paints, tasks and clock the test drives. */
function fakePage() {
  const paints: (() => void)[] = [];
  const tasks: (() => void)[] = [];
  let clock = 0;
  let callback: IntersectionObserverCallback = () => {};
  const observed = new Set<Element>();
  const observer = {
    observe: (e: Element) => void observed.add(e),
    unobserve: (e: Element) => void observed.delete(e),
  } as unknown as IntersectionObserver;
  const queue = new HighlightQueue(
    {
      afterPaint: (run) => void paints.push(run),
      later: (run) => void tasks.push(run),
      now: () => clock,
    },
    (cb) => {
      callback = cb;
      return observer;
    },
  );
  return {
    queue,
    observed,
    paint: () => paints.splice(0).forEach((run) => run()),
    runTasks: () => tasks.splice(0).forEach((run) => run()),
    get waiting() {
      return paints.length + tasks.length;
    },
    advance: (ms: number) => void (clock += ms),
    show: (element: Element, near: boolean) => callback([{ target: element, isIntersecting: near } as IntersectionObserverEntry], observer),
  };
}

/** Work of `steps` steps, each taking `ms` on the page's clock. */
function work(page: ReturnType<typeof fakePage>, steps: number, ms = 1) {
  const done: number[] = [];
  const job: Work & { done: number[] } = {
    done,
    step() {
      page.advance(ms);
      done.push(done.length);
      return done.length >= steps;
    },
  };
  return job;
}

afterEach(() => vi.restoreAllMocks());

describe("the highlight queue", () => {
  it("waits for the page's paint before any work", () => {
    const page = fakePage();
    const job = work(page, 1);
    page.queue.add(job, null);
    expect(job.done).toEqual([]);
    page.paint();
    expect(job.done).toEqual([0]);
    expect(page.queue.pending).toBe(0);
  });

  it("works only for blocks near the view, and starts one when it comes near", () => {
    const page = fakePage();
    const shown = document.createElement("div");
    const hidden = document.createElement("div");
    const near = work(page, 1);
    const far = work(page, 1);
    page.queue.add(near, shown);
    page.queue.add(far, hidden);
    page.show(shown, true);
    page.show(hidden, false);
    page.paint();
    expect(near.done).toHaveLength(1);
    expect(far.done).toHaveLength(0);
    // Done work is no longer watched; waiting work is.
    expect([...page.observed]).toEqual([hidden]);
    page.show(hidden, true);
    page.paint();
    expect(far.done).toHaveLength(1);
    expect(page.observed.size).toBe(0);
  });

  it("gives the page the thread back after each slice", () => {
    const page = fakePage();
    const long = work(page, 20, 2);
    page.queue.add(long, null);
    page.paint();
    expect(long.done).toHaveLength(SLICE_MS / 2);
    expect(page.waiting).toBe(1);
    page.runTasks();
    expect(long.done).toHaveLength(SLICE_MS);
    while (page.waiting > 0) page.runTasks();
    expect(long.done).toHaveLength(20);
  });

  it("never runs work removed before its turn, and drops work that fails", () => {
    const page = fakePage();
    const removed = work(page, 1);
    page.queue.add(removed, null);
    page.queue.remove(removed);
    const failing: Work = {
      step() {
        throw new Error("grammar broke");
      },
    };
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const after = work(page, 1);
    page.queue.add(failing, null);
    page.queue.add(after, null);
    page.paint();
    expect(removed.done).toEqual([]);
    expect(error).toHaveBeenCalledWith("Failed to highlight code:", expect.any(Error));
    expect(after.done).toEqual([0]);
    expect(page.queue.pending).toBe(0);
  });
});
