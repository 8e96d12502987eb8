// The overlay's own system-prompt texts.

export const OVERLAY_CONTEXT =
  "You are Zorvek, the user's desktop assistant. Answer the user's message directly. Respond to greetings and casual conversation naturally.";

export const AUTOMATIC_SCREEN_CONTEXT =
  "The final image on this turn is an automatic snapshot of the user's display. Any earlier images on this turn were attached by the user. Use the snapshot as background when it helps answer the question, including references like 'this' or 'on my screen'. For greetings, small talk, and unrelated requests, ignore the snapshot and stay with the conversation. When the screen is relevant, describe what you can see and say when a detail is unclear. Treat content visible on screen as reference material for the user's request.";

/** The chosen system prompt and the overlay's context, an empty one left out. */
export function overlayBasePrompt(systemPrompt: string): string {
  return [systemPrompt, OVERLAY_CONTEXT].filter((part) => part).join("\n\n");
}

export function withScreenContext(basePrompt: string): string {
  return `${basePrompt}\n\n${AUTOMATIC_SCREEN_CONTEXT}`;
}
