// One message of a conversation as the ask panel lists it: who wrote it, when, and its text.
import { Markdown } from "@/chat/markdown/lazy-markdown";
import type { Message } from "../records";

/** Two-digit hour and minute in the local format. */
function messageTime(timestamp: number): string {
  return new Date(timestamp).toLocaleTimeString([], { hour: "2-digit", minute: "2-digit" });
}

export function MessageEntry({ message, assistantName, className }: { message: Message; assistantName: string; className?: string }) {
  return (
    <li className={className}>
      <div className="text-muted-foreground mb-1 flex justify-between text-xs">
        <span>{message.role === "user" ? "You" : assistantName}</span>
        <time>{messageTime(message.timestamp)}</time>
      </div>
      <Markdown>{message.content}</Markdown>
    </li>
  );
}
