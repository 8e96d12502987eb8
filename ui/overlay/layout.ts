// Which of the window's four sizes the bar needs for what it shows.
export type OverlayLayout = "toolbar" | "composer" | "reply" | "details";

/** An answer longer than this (UTF-16 code units) needs the tall layout. */
const LONG_ANSWER_LENGTH = 420;

export interface LayoutInputs {
  panelOpen: boolean;
  replyOpen: boolean;
  audioView: boolean;
  keepEngaged: boolean;
  micOpen: boolean;
  messageHistoryOpen: boolean;
  isFilesPopoverOpen: boolean;
  response: string;
}

export function overlayLayout(v: LayoutInputs): OverlayLayout {
  if (!v.panelOpen) return "toolbar";
  const detailed = v.audioView || v.keepEngaged || v.micOpen || v.messageHistoryOpen || v.isFilesPopoverOpen || v.response.length > LONG_ANSWER_LENGTH;
  if (detailed) return "details";
  return v.replyOpen ? "reply" : "composer";
}
