// How the bar takes screenshots, and whether a sent question brings the screen along.
import { STORAGE_KEYS } from "./storage-keys";
import { storedFlag, storedSetting } from "./stored-setting";
import { DEFAULT_SCREENSHOT_CONFIG, parseScreenshotConfig, type ScreenshotConfig } from "./stored-values";

const screenshotSetting = storedSetting<ScreenshotConfig>(
  STORAGE_KEYS.SCREENSHOT_CONFIG,
  (text) => {
    try {
      return parseScreenshotConfig(text);
    } catch (error) {
      console.warn("Failed to parse screenshot configuration", error);
      return null;
    }
  },
  (config) => JSON.stringify(config),
  DEFAULT_SCREENSHOT_CONFIG,
  { typed: true },
);

export function useScreenshotConfig(): [ScreenshotConfig, (config: ScreenshotConfig) => void] {
  return [screenshotSetting.useValue(), screenshotSetting.write];
}

/** The configuration as stored now, for a capture about to use it. */
export const storedScreenshotConfig = (): ScreenshotConfig => screenshotSetting.read();

/** Stores a prompt being typed for the other windows, without rendering this one (see `storeQuietly`). */
export function storeTypedScreenshotPrompt(autoPrompt: string): void {
  screenshotSetting.storeQuietly({ ...screenshotSetting.read(), autoPrompt });
}

const screenContextOnSendSetting = storedFlag(STORAGE_KEYS.SCREEN_CONTEXT_ON_SEND, false);

export function useScreenContextOnSend(): [boolean, (enabled: boolean) => void] {
  return [screenContextOnSendSetting.useValue(), screenContextOnSendSetting.write];
}
