// One engine's saves, run one after the other in the order they were asked for: a save asked
// for while an earlier one is still running starts only when that one has finished, so it sees
// what the earlier save stored.
export interface SaveQueue {
  run<T>(save: () => Promise<T>): Promise<T>;
}

export function createSaveQueue(): SaveQueue {
  let tail: Promise<unknown> = Promise.resolve();
  return {
    run(save) {
      const next = tail.then(save, save);
      tail = next.catch(() => undefined);
      return next;
    },
  };
}
