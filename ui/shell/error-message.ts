// The text of a failure for a message or a log line: the message of an error object, or the plain
// text a native command rejects with.

/**
 * `fallback` stands in for an empty message and for a value that is neither. With
 * `textRejections` false a plain text counts as no message too (where a rejected command should
 * be reported with the caller's own sentence).
 */
export function errorMessage(error: unknown, fallback = "Unknown error", textRejections = true): string {
  if (error instanceof Error) return error.message || fallback;
  if (typeof error === "string" && textRejections) return error || fallback;
  return fallback;
}
