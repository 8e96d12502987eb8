// The selection window's page: prepared ahead in a hidden window, it waits for a capture, which
// hands it its number and what the pointer did before the page could hear it; it then shows the
// picture the native side serves for this window.
import { useLayoutEffect, useState } from "react";
import { flushSync } from "react-dom";
import { listen } from "@/shell/bridge";
import { earlyPointer, parseEarlyPointer, type EarlyPointer, type HeardPointer } from "./selection-geometry";
import { SelectionOverlay } from "./selection-overlay";

/** Where this window's monitor, as grabbed for the capture under way, is served. */
const PICTURE_PATH = "/selection/screen.png";

export interface SelectionSession {
  capture: number;
  early: EarlyPointer | null;
}

/** The "selection-begin" event's payload: {capture, pointer}. */
function parseSession(payload: unknown): SelectionSession | null {
  if (typeof payload !== "object" || payload === null) return null;
  const { capture, pointer } = payload as Record<string, unknown>;
  if (typeof capture !== "number" || !Number.isFinite(capture)) return null;
  return { capture, early: parseEarlyPointer(pointer) };
}

/**
 * What the main button does on the page until its selection is shown: the window takes the
 * pointer from the moment it is mapped, before the capture's news and its picture have arrived.
 */
function hearPointerUntilBegin(target: Window = window): { heard(): HeardPointer; stop(): void } {
  let heard: HeardPointer = { released: false };
  const down = (event: MouseEvent) => {
    if (event.button === 0) heard = { down: { x: event.clientX, y: event.clientY }, released: false };
  };
  const move = (event: MouseEvent) => {
    heard = { ...heard, at: { x: event.clientX, y: event.clientY } };
  };
  const up = (event: MouseEvent) => {
    if (event.button === 0) heard = { ...heard, at: { x: event.clientX, y: event.clientY }, released: true };
  };
  target.addEventListener("mousedown", down, true);
  target.addEventListener("mousemove", move, true);
  target.addEventListener("mouseup", up, true);
  return {
    heard: () => heard,
    stop() {
      target.removeEventListener("mousedown", down, true);
      target.removeEventListener("mousemove", move, true);
      target.removeEventListener("mouseup", up, true);
    },
  };
}

/** The picture, decoded; nothing when it cannot be had within `limitMs`. */
function loadPicture(url: string, limitMs = 3000): Promise<HTMLImageElement | null> {
  const picture = new Image();
  picture.decoding = "async";
  picture.src = url;
  return Promise.race([
    Promise.resolve()
      .then(() => picture.decode())
      .then(
        () => picture,
        () => null,
      ),
    new Promise<null>((resolve) => setTimeout(() => resolve(null), limitMs)),
  ]);
}

interface Shown {
  capture: number;
  picture: HTMLImageElement | null;
  early: EarlyPointer | null;
}

/**
 * The selection is shown once its picture is decoded, all in one frame: until then the native
 * side shows the same picture, and what the pointer does meanwhile is heard and taken up.
 */
export function SelectionPage({ monitorIndex }: { monitorIndex: number }) {
  const [shown, setShown] = useState<Shown | null>(null);
  useLayoutEffect(() => {
    let stop: (() => void) | undefined;
    let gone = false;
    let begun = false;
    const before = hearPointerUntilBegin();
    void listen("selection-begin", ({ payload }) => {
      const next = parseSession(payload);
      if (!next || begun) return;
      begun = true;
      void loadPicture(`${PICTURE_PATH}?capture=${next.capture}`).then((picture) => {
        if (gone) return;
        before.stop();
        const early = earlyPointer(next.early, before.heard());
        // Rendered at once: the pointer's next move finds the selection there.
        flushSync(() => setShown({ capture: next.capture, picture, early }));
      });
    }).then((unlisten) => (gone ? unlisten() : (stop = unlisten)));
    return () => {
      gone = true;
      before.stop();
      stop?.();
    };
  }, []);
  if (!shown) return null;
  return <SelectionOverlay key={shown.capture} monitorIndex={monitorIndex} picture={shown.picture} early={shown.early} />;
}
