// One browser session per test file against the built UI (ui/dist): the static server and
// Chromium for the whole file, a fresh context with the fake native side for every test.
import { afterAll, afterEach, beforeAll, beforeEach } from "vitest";
import type { Browser, BrowserContext } from "playwright-core";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { serveDist } from "./static-server";
import { fakeNativeScript } from "./fake-native";
import { launchChromium } from "./chromium";

const DIST = path.resolve(import.meta.dirname, "../../dist");
export const SHOTS = path.resolve(import.meta.dirname, "screenshots");

export interface DistSession {
  /** The address of the served UI. */
  readonly url: string;
  /** This test's browser context (its own local storage). */
  readonly context: BrowserContext;
}

/** `label`: the window the pages believe they are shown in. */
export function distSession(viewport: { width: number; height: number }, label = "dashboard"): DistSession {
  let server: Awaited<ReturnType<typeof serveDist>> | undefined;
  let browser: Browser | undefined;
  let context: BrowserContext | undefined;

  beforeAll(async () => {
    server = await serveDist(DIST);
    browser = await launchChromium();
    mkdirSync(SHOTS, { recursive: true });
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });
  beforeEach(async () => {
    context = await browser!.newContext({ viewport });
    context.setDefaultTimeout(10_000);
    await context.addInitScript(fakeNativeScript(label));
  });
  afterEach(async () => {
    await context?.close();
  });

  return {
    get url() {
      return server!.url;
    },
    get context() {
      return context!;
    },
  };
}
