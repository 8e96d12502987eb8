// When code gets highlighted: only once the page has painted the answer (the code shows as
// plain text first), only for blocks near the view, and in slices of a few milliseconds between
// which the page paints and takes input. A long answer or a long conversation therefore costs
// what the visible part costs, and a question typed meanwhile is never held up.

import { afterPaint } from "./after-paint";

/** Highlighting work, done one step at a time; `step` returns true once the work is done. */
export interface Work {
  step(): boolean;
}

/** Time one slice may take before the page gets the thread back. */
export const SLICE_MS = 6;
/** How far outside the view a block counts as near. */
const NEAR_MARGIN = "600px 0px";

interface Scheduler {
  /** Calls `run` after the page's next paint. */
  afterPaint(run: () => void): void;
  /** Calls `run` in a later task. */
  later(run: () => void): void;
  now(): number;
}

const pageScheduler: Scheduler = {
  afterPaint(run) {
    afterPaint(run);
  },
  later(run) {
    setTimeout(run, 0);
  },
  now: () => performance.now(),
};

export class HighlightQueue {
  private readonly near = new Set<Work>();
  private readonly far = new Set<Work>();
  private readonly workOf = new Map<Element, Work>();
  private readonly elementOf = new Map<Work, Element>();
  private observer: IntersectionObserver | null = null;
  private scheduled = false;

  constructor(
    private readonly scheduler: Scheduler = pageScheduler,
    private readonly makeObserver: ((callback: IntersectionObserverCallback) => IntersectionObserver | null) | null = null,
  ) {}

  /** Queues `work` for the block shown by `element`; it runs while the block is near the view. */
  add(work: Work, element: Element | null): void {
    const observer = element ? this.ensureObserver() : null;
    if (!observer || !element) {
      this.near.add(work);
      this.schedule();
      return;
    }
    this.far.add(work);
    this.workOf.set(element, work);
    this.elementOf.set(work, element);
    observer.observe(element);
  }

  remove(work: Work): void {
    this.near.delete(work);
    this.far.delete(work);
    const element = this.elementOf.get(work);
    if (element) {
      this.elementOf.delete(work);
      this.workOf.delete(element);
      this.observer?.unobserve(element);
    }
  }

  get pending(): number {
    return this.near.size + this.far.size;
  }

  private ensureObserver(): IntersectionObserver | null {
    if (this.observer) return this.observer;
    const callback: IntersectionObserverCallback = (entries) => {
      for (const entry of entries) {
        const work = this.workOf.get(entry.target);
        if (!work) continue;
        if (entry.isIntersecting) {
          this.far.delete(work);
          this.near.add(work);
        } else if (this.near.delete(work)) {
          this.far.add(work);
        }
      }
      this.schedule();
    };
    if (this.makeObserver) this.observer = this.makeObserver(callback);
    else if (typeof IntersectionObserver === "function") this.observer = new IntersectionObserver(callback, { rootMargin: NEAR_MARGIN });
    return this.observer;
  }

  private schedule(): void {
    if (this.scheduled || this.near.size === 0) return;
    this.scheduled = true;
    this.scheduler.afterPaint(() => this.run());
  }

  private run(): void {
    const end = this.scheduler.now() + SLICE_MS;
    for (const work of this.near) {
      let done = false;
      do {
        try {
          done = work.step();
        } catch (error) {
          console.error("Failed to highlight code:", error);
          done = true;
        }
      } while (!done && this.scheduler.now() < end);
      if (done) this.remove(work);
      if (this.scheduler.now() >= end) break;
    }
    if (this.near.size === 0) {
      this.scheduled = false;
      return;
    }
    this.scheduler.later(() => this.run());
  }
}

/** The page's one queue. */
export const highlightQueue = new HighlightQueue();
