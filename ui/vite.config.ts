import { defineConfig, type Plugin } from "vitest/config";
import tailwindcss from "@tailwindcss/vite";
import path from "node:path";

// KaTeX's style sheet lists each font three times (woff2, woff, ttf); every engine we run reads
// woff2, so the other two are dropped before they are copied into the build.
function katexWoff2Only(): Plugin {
  return {
    name: "katex-woff2-only",
    enforce: "pre",
    transform(code, id) {
      if (!/katex(\.min)?\.css$/.test(id)) return null;
      return code.replace(/,\s*url\([^)]*\.(woff|ttf)\)\s*format\("(woff|truetype)"\)/g, "");
    },
  };
}

export default defineConfig({
  plugins: [tailwindcss(), katexWoff2Only()],
  resolve: {
    alias: [
      { find: "@", replacement: path.resolve(import.meta.dirname) },
      // The markdown renderer's highlighter imports all of shiki; a small bundle stands in.
      { find: /^shiki$/, replacement: path.resolve(import.meta.dirname, "app/kit/markdown/shiki-bundle.ts") },
    ],
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
    rollupOptions: {
      // The component libraries mark themselves "use client" for server renderers; meaningless here.
      onwarn(warning, warn) {
        if (warning.code !== "MODULE_LEVEL_DIRECTIVE") warn(warning);
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["**/*.test.{ts,tsx}"],
    exclude: ["node_modules/**", "dist/**", "tests/browser/**"],
  },
});
