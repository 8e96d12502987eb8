// A provider reply read as one whole JSON answer, and the error for a reply that holds no answer.
//
// A provider marked as streaming may still answer with one JSON body (a server that ignores the
// stream flag, a proxy that buffers): its answer is then read at the provider's response path.
// When a reply holds no text at all, the request ends with an error that says so and quotes the
// start of the reply, never with an empty answer that looks like nothing happened.
import { answerText, getByPath } from "./templates";

/** The most reply text kept to read as a whole answer when a stream brought no piece. */
export const MAX_WHOLE_REPLY_BYTES = 4 << 20;
const EXCERPT_CHARS = 300;

/** The request got a reply, but no answer text in it. */
export class NoAnswerError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "NoAnswerError";
  }
}

/**
 * The answer text of a whole JSON reply: the value at the response path (an object or number
 * written as JSON), or at the path's whole-reply form when the path names a streamed delta.
 * Empty when the text is not JSON or nothing is there.
 */
export function wholeReplyAnswer(text: string, path: string): string {
  let reply: unknown;
  try {
    reply = JSON.parse(text);
  } catch {
    return "";
  }
  for (const candidate of new Set([path, path.replace(".delta.", ".message.")])) {
    const found = answerText(getByPath(reply, candidate));
    if (found.trim() !== "") return found;
  }
  return "";
}

/** The start of a reply, on one line, to quote in an error. */
function replyExcerpt(text: string): string {
  const line = text.replace(/\s+/g, " ").trim();
  return line.length > EXCERPT_CHARS ? `${line.slice(0, EXCERPT_CHARS)}…` : line;
}

/** The error for a provider reply without answer text; `reply` is its body as text. */
export function noAnswerInReply(reply: string, path: string): NoAnswerError {
  const excerpt = replyExcerpt(reply);
  if (excerpt === "") return new NoAnswerError("The provider sent an empty reply, so there is no answer.");
  const where = path ? ` at “${path}” (the provider's response path)` : "";
  return new NoAnswerError(`The provider's reply has no answer text${where}. It answered: ${excerpt}`);
}

/** The error for an answer that ended without any text, whatever its road. */
export function emptyAnswer(): NoAnswerError {
  return new NoAnswerError("The model sent an empty answer.");
}
