// The harness page (harness.html) served from the UI's sources by Vite's dev server and opened in
// Chromium, for tests that import page modules themselves instead of loading the built app.
import type { Browser, Page } from "playwright-core";
import { createServer, type ViteDevServer } from "vite";
import path from "node:path";
import { launchChromium } from "./chromium";

export interface SourceHarness {
  page: Page;
  close(): Promise<void>;
}

/** Opens the harness; `beforeLoad` prepares the page before it loads (exposed functions). */
export async function openSourceHarness(beforeLoad?: (page: Page) => Promise<unknown>): Promise<SourceHarness> {
  const root = path.resolve(import.meta.dirname, "../..");
  let vite: ViteDevServer | undefined;
  let browser: Browser | undefined;
  const close = async () => {
    await browser?.close();
    await vite?.close();
  };
  try {
    vite = await createServer({
      root,
      configFile: path.join(root, "vite.config.ts"),
      logLevel: "silent",
      server: { host: "127.0.0.1", port: 0, strictPort: false, hmr: false },
    });
    await vite.listen();
    browser = await launchChromium();
    const page = await browser.newPage();
    await beforeLoad?.(page);
    await page.goto(`${vite.resolvedUrls!.local[0]}tests/browser/harness.html`);
    return { page, close };
  } catch (error) {
    await close();
    throw error;
  }
}
