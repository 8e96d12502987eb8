import { defineConfig } from "vitest/config";

// Page tests: Debian's Chromium against the built UI (ui/dist), one file at a time.
export default defineConfig({
  test: {
    root: import.meta.dirname,
    environment: "node",
    include: ["*.test.ts"],
    testTimeout: 30_000,
    hookTimeout: 60_000,
    fileParallelism: false,
  },
});
