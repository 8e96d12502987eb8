// jsdom has no layout: Radix measures its elements with ResizeObserver, which jsdom lacks.
export function stubResizeObserver(): void {
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
}
