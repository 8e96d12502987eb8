// The hosted service's answer, played by a test: the page's request for an answer stream is held
// open, and the test hands that stream its pieces as the native side would.
import { afterEach, beforeEach } from "vitest";
import type { BrowserContext, Page } from "playwright-core";
import { distSession } from "./dist-session";
import { bindRealSql, type PageDatabase } from "./real-sql";

type StreamWindow = { __stream?: string; __zorvekEvent: (m: object) => boolean };

/** Every page of `context` uses the hosted service, and its answer streams wait for the test. */
export async function holdHostedStreams(context: BrowserContext): Promise<void> {
  await context.addInitScript(() => {
    localStorage.setItem("drobel_api_enabled", "true");
    const handler = (window as unknown as { webkit: { messageHandlers: { zorvek: { postMessage: (m: string) => Promise<string> } } } }).webkit.messageHandlers
      .zorvek;
    const answer = handler.postMessage;
    handler.postMessage = (message: string) => {
      const { cmd, args } = JSON.parse(message);
      if (cmd !== "chat_stream_response") return answer(message);
      (window as unknown as { __stream: string }).__stream = args.streamId;
      return new Promise(() => {});
    };
  });
}

/**
 * For a test file: before each test the bar's page opens at the size it has with a long answer,
 * its answers played by the test and its database the real one; `use` is handed the page.
 */
export function openBarBeforeEach(use: (page: Page) => void): void {
  const session = distSession({ width: 600, height: 510 }, "main");
  let db: PageDatabase;
  beforeEach(async () => {
    await holdHostedStreams(session.context);
    db = await bindRealSql(session.context, "main");
    const page = await session.context.newPage();
    await page.goto(session.url + "/");
    await page.getByLabel("Zorvek toolbar").waitFor();
    use(page);
  });
  afterEach(() => db.stop());
}

/** Forgets the page's last stream, so that `streamOpened` waits for the next one. */
export async function forgetStream(page: Page): Promise<void> {
  await page.evaluate(() => delete (window as unknown as StreamWindow).__stream);
}

/** Waits until the page has asked for an answer stream. */
export async function streamOpened(page: Page): Promise<void> {
  await page.waitForFunction(() => Boolean((window as unknown as StreamWindow).__stream));
}

/** Hands the open stream a piece of the answer, and ends it when `last`. */
export async function sendPiece(page: Page, text: string, last = false): Promise<void> {
  await page.evaluate(
    ([payload, end]) => {
      const w = window as unknown as StreamWindow;
      w.__zorvekEvent({ event: "chat_stream_chunk", payload, stream: w.__stream });
      if (end) w.__zorvekEvent({ event: "chat_stream_complete", payload: null, stream: w.__stream });
    },
    [text, last] as const,
  );
}
