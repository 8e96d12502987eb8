// The callback slots through which the global-shortcut events will reach the overlay's engines:
// one slot of each kind per page, a registration replacing the previous one. The event listeners
// that call these slots come with the shortcut event bridge; until then nothing calls them.
export type ShortcutCallback = () => void | Promise<void>;

export interface ShortcutCallbackSlots {
  focus: ShortcutCallback | null;
  audio: ShortcutCallback | null;
  screenshot: ShortcutCallback | null;
  systemAudio: ShortcutCallback | null;
}

export const shortcutCallbackSlots: ShortcutCallbackSlots = {
  focus: null,
  audio: null,
  screenshot: null,
  systemAudio: null,
};

export const registerFocusCallback = (callback: ShortcutCallback) => void (shortcutCallbackSlots.focus = callback);
export const registerAudioCallback = (callback: ShortcutCallback) => void (shortcutCallbackSlots.audio = callback);
export const registerScreenshotCallback = (callback: ShortcutCallback) =>
  void (shortcutCallbackSlots.screenshot = callback);
