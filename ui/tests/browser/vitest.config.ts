import path from "node:path";
import { defineConfig } from "vitest/config";

// Browser tests: Debian's Chromium through playwright-core, against the built UI (ui/dist) and the
// loopback fakes; one file at a time.
export default defineConfig({
  resolve: { alias: { "@": path.resolve(import.meta.dirname, "../..") } },
  test: {
    root: import.meta.dirname,
    environment: "node",
    include: ["*.test.ts"],
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: false,
  },
});
