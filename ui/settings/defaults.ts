// Values the program uses when the user has chosen none.

/** The system prompt when none is chosen (the text ends without a full stop). */
export const DEFAULT_SYSTEM_PROMPT = "You are a helpful AI assistant. Be concise, accurate, and friendly in your responses";
