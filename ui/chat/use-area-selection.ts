// A screenshot in progress, whole-monitor or area, for one chat engine. An area capture ends with
// an event every window receives; only the engine whose capture is in progress acts on it, once.
import { useEffect, useMemo, useRef } from "react";
import type { ScreenshotConfig } from "@/settings/stored-values";
import { invoke, listen } from "@/shell/bridge";

/** The prompt a capture is asked with: the stored one in automatic mode, none otherwise. */
export const autoPromptOf = (config: ScreenshotConfig) => (config.mode === "auto" ? config.autoPrompt : undefined);

export interface AreaSelection {
  /** Whether a capture of this engine is in progress. */
  busy(): boolean;
  /** Marks a capture as started (the whole-monitor one ends with `end`). */
  begin(): void;
  end(): void;
  /** Opens the native selection windows; the chosen area arrives through `onSelection`. */
  select(): Promise<void>;
}

export function useAreaSelection(onSelection: (base64: string) => Promise<void>, onEnded?: () => void): AreaSelection {
  const inProgress = useRef(false);
  const handled = useRef(false);
  // While our start_screen_capture runs, a "capture-closed" can only be the cancel of the capture
  // it replaces (the native side sends it before answering): it must not end ours.
  const starting = useRef(false);
  const latest = useRef({ onSelection, onEnded });
  latest.current = { onSelection, onEnded };

  useEffect(() => {
    let stopped = false;
    const stops: (() => void)[] = [];
    const keep = (stop: () => void) => (stopped ? stop() : stops.push(stop));
    void listen<string>("captured-selection", async ({ payload }) => {
      if (!inProgress.current || handled.current) return;
      handled.current = true;
      try {
        await latest.current.onSelection(payload);
      } catch (error) {
        console.error("Error processing selection:", error);
      }
      latest.current.onEnded?.();
      setTimeout(() => {
        inProgress.current = false;
        handled.current = false;
      }, 100);
    }).then(keep);
    void listen("capture-closed", () => {
      if (starting.current) return;
      inProgress.current = false;
      handled.current = false;
      latest.current.onEnded?.();
    }).then(keep);
    return () => {
      stopped = true;
      stops.forEach((stop) => stop());
    };
  }, []);

  return useMemo(
    () => ({
      busy: () => inProgress.current,
      begin: () => {
        inProgress.current = true;
      },
      end: () => {
        inProgress.current = false;
        handled.current = false;
      },
      select: async () => {
        handled.current = false;
        starting.current = true;
        try {
          await invoke("start_screen_capture");
        } finally {
          starting.current = false;
        }
      },
    }),
    [],
  );
}
