import { describe, expect, it } from "vitest";
import { createSaveQueue } from "./save-queue";

describe("an engine's save queue", () => {
  it("runs saves one at a time in the order asked, a failed one not stopping the next", async () => {
    const queue = createSaveQueue();
    const log: string[] = [];
    let releaseFirst!: () => void;
    const first = queue.run(async () => {
      log.push("first starts");
      await new Promise<void>((resolve) => (releaseFirst = resolve));
      log.push("first ends");
      throw new Error("disk full");
    });
    const second = queue.run(async () => {
      log.push("second runs");
      return 2;
    });
    await Promise.resolve();
    expect(log).toEqual(["first starts"]);
    releaseFirst();
    await expect(first).rejects.toThrow("disk full");
    expect(await second).toBe(2);
    expect(log).toEqual(["first starts", "first ends", "second runs"]);
  });
});
