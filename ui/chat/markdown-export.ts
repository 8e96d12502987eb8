// A conversation as a markdown file: its text and its file name.
import type { Conversation } from "./records";

function localDateTime(time: number): string {
  return new Date(time).toLocaleString();
}

export function conversationMarkdown(c: Conversation): string {
  const head =
    `# ${c.title}\n\n` +
    `**Created:** ${localDateTime(c.createdAt)}\n` +
    `**Updated:** ${localDateTime(c.updatedAt)}\n` +
    `**Messages:** ${c.messages.length}\n\n---\n\n`;
  return head + c.messages.map((m) => `## ${m.role.toUpperCase()}: ${m.content}\n`).join("\n");
}

/** The title with every character but ASCII letters and digits as "_", lower case, at most 16 characters. */
export function exportFileName(title: string): string {
  const stem = title
    .replace(/[^a-zA-Z0-9]/gu, "_")
    .toLowerCase()
    .slice(0, 16);
  // ".md" alone would be a hidden file the user never finds.
  return `${stem || "conversation"}.md`;
}
