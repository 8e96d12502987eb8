// The conversation popover: every message of the conversation being continued, newest first.
import { ChevronUpIcon, MessagesSquareIcon } from "lucide-react";
import { Badge } from "@/kit/badge";
import { Button } from "@/kit/button";
import { Popover, PopoverContent, PopoverTrigger } from "@/kit/popover";
import { cn } from "@/kit/cn";
import type { Message } from "../records";
import { MessageEntries } from "./message-entries";

export interface MessageHistoryProps {
  conversationHistory: Message[];
  currentConversationId: string | null;
  onStartNewConversation: () => void;
  messageHistoryOpen: boolean;
  setMessageHistoryOpen: (open: boolean) => void;
}

export function MessageHistory({ conversationHistory, onStartNewConversation, messageHistoryOpen, setMessageHistoryOpen }: MessageHistoryProps) {
  // The listing orders a copy: the history sent with the next question stays oldest first.
  const newestFirst = [...conversationHistory].sort((a, b) => b.timestamp - a.timestamp);
  return (
    <Popover open={messageHistoryOpen} onOpenChange={setMessageHistoryOpen}>
      <PopoverTrigger asChild>
        <Button variant="outline" size="icon" aria-label="View Current Conversation" className="relative">
          <MessagesSquareIcon />
          <Badge className="absolute -top-1.5 -right-1.5 h-4 min-w-4 px-1 text-[10px]">{conversationHistory.length}</Badge>
        </Button>
      </PopoverTrigger>
      <PopoverContent align="end" className="flex max-h-80 w-[560px] flex-col gap-2 p-3">
        <div className="flex items-center justify-between gap-2">
          <div>
            <h3 className="text-sm font-semibold">Current Conversation</h3>
            <p className="text-muted-foreground text-xs">{conversationHistory.length} messages in this conversation</p>
          </div>
          <div className="flex items-center gap-1">
            <Button
              size="sm"
              variant="secondary"
              onClick={() => {
                onStartNewConversation();
                setMessageHistoryOpen(false);
              }}
            >
              New Chat
            </Button>
            <Button size="icon" variant="ghost" aria-label="Close" onClick={() => setMessageHistoryOpen(false)}>
              <ChevronUpIcon />
            </Button>
          </div>
        </div>
        <MessageEntries
          messages={newestFirst}
          assistantName="AI"
          // Like the reply area: long words wrap, code and tables scroll in their own box.
          className="flex flex-col gap-2 overflow-y-auto wrap-anywhere"
          entryClassName={(message) => cn("rounded-md p-2 text-sm", message.role === "user" && "border-l-primary border-l-2")}
        />
      </PopoverContent>
    </Popover>
  );
}
