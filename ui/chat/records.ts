// The records every chat surface shares, the identifiers they stamp and the shared chat constants.
// Data and pure functions only.

type MessageRole = "user" | "assistant" | "system";

export interface AttachedFile {
  /** The attach time in milliseconds as decimal text (made distinct within one draft). */
  id: string;
  name: string;
  /** MIME type; "image/png" for a screen capture. */
  type: string;
  /** Standard base64 of the contents, without a data-URL prefix. */
  base64: string;
  /** Bytes; for a screen capture the length of its base64 text. */
  size: number;
}

export interface Message {
  id: string;
  role: MessageRole;
  content: string;
  timestamp: number;
  attachedFiles?: AttachedFile[];
}

export interface Conversation {
  id: string;
  title: string;
  createdAt: number;
  updatedAt: number;
  messages: Message[];
}

export const MAX_FILES = 6;
export const MESSAGE_ID_OFFSET = 1;
export const DOWNLOAD_SUCCESS_DISPLAY_MS = 1000;
const CONVERSATION_ID_RANDOM_LENGTH = 9;

function randomSuffix(): string {
  return Math.random()
    .toString(36)
    .substring(2, 2 + CONVERSATION_ID_RANDOM_LENGTH);
}

export function generateConversationId(kind: string = "chat"): string {
  const prefix = kind === "sysaudio" ? "sysaudio_conv" : "conv";
  return `${prefix}_${Date.now()}_${randomSuffix()}`;
}

/**
 * "msg_", the time, "_", the kind, then "_" and a random suffix. Message ids are the primary key
 * of every stored message, and two exchanges saved in the same millisecond (the bar and the
 * dashboard, or two quick answers) would otherwise get the same ids and the second save would
 * fail; the suffix keeps them apart while the id still begins with the time and the kind.
 */
export function generateMessageId(kind: "user" | "assistant", time: number = Date.now()): string {
  return `msg_${time}_${kind}_${randomSuffix()}`;
}

export function generateRequestId(): string {
  return `req_${Date.now()}_${randomSuffix()}`;
}

export function generateConversationTitle(question: string): string {
  return question.trim();
}

/** The two messages of one exchange: the answer is stamped one millisecond after its question. */
export function stampExchange(question: string, answer: string, time: number): [Message, Message] {
  const answerTime = time + MESSAGE_ID_OFFSET;
  return [
    { id: generateMessageId("user", time), role: "user", content: question, timestamp: time },
    { id: generateMessageId("assistant", answerTime), role: "assistant", content: answer, timestamp: answerTime },
  ];
}

/** An image shown from its record. */
export function attachedFileDataUrl(file: AttachedFile): string {
  return `data:${file.type};base64,${file.base64}`;
}

export function attachedFileSizeText(file: AttachedFile): string {
  return `${(file.size / 1024 / 1024).toFixed(2)} MB`;
}
