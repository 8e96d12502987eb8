// The screenshot button and shortcut of a chat engine: the whole screen at once when screenshots
// are set to full screen, else an area the user selects. Either image is handed to the engine
// with the automatic prompt when the mode has one. The configuration is read as stored when it is
// used: the other window stores a prompt at every key, but this one renders it only at the
// storage notification, which can come after a shortcut pressed at once.
import { useCallback, useRef, useState } from "react";
import { storedScreenshotConfig } from "@/settings/screenshot";
import { invoke } from "@/shell/bridge";
import { autoPromptOf, useAreaSelection } from "./use-area-selection";

export interface ScreenshotFlowOptions {
  /** Takes the captured image, with the prompt it is to be asked with at once, if any. */
  hand(image: string, prompt: string | undefined): Promise<void>;
  failed(error: unknown): void;
  /** A second press while a capture is in progress is ignored (else it starts another). */
  oneAtATime: boolean;
}

export function useScreenshotFlow({ hand, failed, oneAtATime }: ScreenshotFlowOptions) {
  const [loading, setLoading] = useState(false);
  const latest = useRef({ hand, failed });
  latest.current = { hand, failed };

  const area = useAreaSelection(
    (image) => latest.current.hand(image, autoPromptOf(storedScreenshotConfig())),
    () => setLoading(false),
  );

  const run = useCallback(async () => {
    if (oneAtATime && area.busy()) return;
    const now = storedScreenshotConfig();
    area.begin();
    setLoading(true);
    try {
      // X11 has no screen-recording permission to ask for.
      if (now.enabled) {
        const image = await invoke<string>("capture_to_base64");
        await latest.current.hand(image, autoPromptOf(now));
        area.end();
        setLoading(false);
      } else {
        await area.select();
      }
    } catch (error) {
      latest.current.failed(error);
      area.end();
      setLoading(false);
    }
  }, [area, oneAtATime]);

  return { run, loading };
}
