// A conversation's messages as a chat: questions on the right, answers on the left, a day badge
// wherever the day changes.
import { Fragment } from "react";
import { BotIcon, MessagesSquareIcon, UserIcon } from "lucide-react";
import { Badge } from "@/app/kit/badge";
import { cn } from "@/app/kit/cn";
import { Empty } from "@/app/kit/empty-state";
import { Markdown } from "@/app/kit/markdown/lazy-markdown";
import { dayLabel, isNewDay, timeLabel } from "../day-groups";
import type { Message } from "../records";

export function MessageList({ messages, streaming, loading }: { messages: Message[]; streaming: boolean; loading: boolean }) {
  if (messages.length === 0) {
    return (
      <Empty icon={<MessagesSquareIcon />} title="No messages found" description="Start a new message to get started" isLoading={loading} />
    );
  }
  return (
    <ol className="flex flex-col gap-4" aria-label="Messages">
      {messages.map((message, i) => {
        const mine = message.role === "user";
        const last = i === messages.length - 1;
        return (
          <Fragment key={message.id}>
            {isNewDay(messages[i - 1]?.timestamp, message.timestamp) && (
              <li className="flex justify-center">
                <Badge variant="outline" data-day-badge>
                  {dayLabel(message.timestamp)}
                </Badge>
              </li>
            )}
            <li className={cn("flex items-start gap-2", mine && "flex-row-reverse")} data-role={message.role}>
              <span
                className={cn(
                  "flex size-7 shrink-0 items-center justify-center rounded-full border",
                  mine ? "bg-primary text-primary-foreground" : "bg-muted",
                )}
                aria-label={mine ? "You" : "Assistant"}
              >
                {mine ? <UserIcon className="size-4" /> : <BotIcon className="size-4" />}
              </span>
              {/* Long words wrap and code blocks scroll inside the bubble, never widening the page. */}
              <div className={cn("flex max-w-[70%] min-w-0 flex-col gap-1", mine && "items-end")}>
                <div
                  className={cn(
                    "max-w-full min-w-0 rounded-2xl px-4 py-2 text-sm wrap-anywhere",
                    mine ? "bg-primary text-primary-foreground rounded-tr-sm" : "bg-muted rounded-tl-sm",
                  )}
                >
                  <Markdown isStreaming={streaming && last && !mine}>{message.content}</Markdown>
                </div>
                <time className="text-muted-foreground px-1 text-[11px]">{timeLabel(message.timestamp)}</time>
              </div>
            </li>
          </Fragment>
        );
      })}
    </ol>
  );
}
