// The ask panel: the reply area (question, answer, conversation), the follow-up chips and the
// question field with its controls.
import type { ReactNode } from "react";
import { ArrowUpIcon, Loader2Icon, XIcon } from "lucide-react";
import { useApp } from "@/settings/app-context";
import { Button } from "@/kit/button";
import { CopyButton } from "@/kit/copy-button";
import { InputField, NO_TEXT_ASSIST } from "@/kit/input-field";
import { Markdown } from "@/chat/markdown/lazy-markdown";
import { Switch } from "@/kit/switch";
import type { CompletionResult } from "../use-completion";
import { MessageHistory } from "./message-history";
import { MessageEntries } from "./message-entries";
import { useQuestionText } from "./use-question-text";

const followUps = [
  { label: "Explain further", text: "Explain that in more detail." },
  { label: "Summarize", text: "Summarize that in a few sentences." },
  { label: "Next steps", text: "What should I do next?" },
] as const;

export type InputProps = Pick<
  CompletionResult,
  | "isPopoverOpen"
  | "isLoading"
  | "reset"
  | "input"
  | "setInput"
  | "submit"
  | "handleKeyPress"
  | "handlePaste"
  | "currentConversationId"
  | "conversationHistory"
  | "question"
  | "startNewConversation"
  | "messageHistoryOpen"
  | "setMessageHistoryOpen"
  | "error"
  | "response"
  | "cancel"
  | "scrollAreaRef"
  | "inputRef"
  | "keepEngaged"
  | "setKeepEngaged"
> & { isHidden: boolean; controls?: ReactNode };

function closeButtonLabel(isLoading: boolean, keepEngaged: boolean): string {
  if (isLoading) return "Cancel response";
  return keepEngaged ? "Start a new conversation" : "Clear response";
}

export function Input(props: InputProps) {
  const { screenContextOnSend } = useApp();
  const { isPopoverOpen, isLoading, input, setInput, conversationHistory, currentConversationId, keepEngaged, response, error, inputRef } = props;
  const question = useQuestionText(input, setInput, inputRef);
  const draftBlank = question.blank;
  const canSend = !isLoading && !props.isHidden && !draftBlank;
  const hasConversation = Boolean(currentConversationId) && conversationHistory.length > 0;
  // The question the shown answer belongs to, kept by the engine with the answer itself.
  const questionLine = props.question;
  const focusSoon = () => setTimeout(() => inputRef.current?.focus(), 0);

  // In conversation mode the earlier messages follow the answer, newest first; the newest two
  // are the question line and the answer above, except while a follow-up is loading.
  const earlier = keepEngaged && conversationHistory.length > 2 ? [...conversationHistory].reverse().slice(isLoading ? 0 : 2) : [];

  const onClose = () => {
    if (isLoading) props.cancel();
    else if (keepEngaged) {
      props.setKeepEngaged(false);
      props.startNewConversation();
    } else props.reset();
  };

  return (
    <div className="flex min-h-0 flex-1 flex-col gap-2">
      {isPopoverOpen && (
        <section className="flex min-h-0 flex-1 flex-col gap-1" aria-label={keepEngaged ? "Conversation" : "Latest reply"}>
          <div className="flex items-center gap-2 text-xs">
            <span className="font-medium">{keepEngaged ? "Conversation" : "Latest reply"}</span>
            <Switch
              aria-label="Conversation Mode"
              checked={keepEngaged}
              onCheckedChange={(on) => {
                props.setKeepEngaged(on);
                focusSoon();
              }}
            />
            <span className="flex-1" />
            <CopyButton content={response} />
            <Button size="icon" variant="ghost" aria-label={closeButtonLabel(isLoading, keepEngaged)} onClick={onClose}>
              <XIcon />
            </Button>
          </div>
          {/* Scrolls up and down only: a long word, address or heading wraps anywhere, and code
              blocks and wide tables scroll sideways inside their own box. */}
          <div ref={props.scrollAreaRef} className="min-h-0 flex-1 overflow-y-auto pr-1 text-sm wrap-anywhere" data-testid="reply-area">
            {questionLine && <p className="text-muted-foreground mb-2 font-medium">{questionLine}</p>}
            {error && (
              <p role="alert" className="text-destructive mb-2">
                {error}
              </p>
            )}
            {isLoading && (
              <p role="status" className="text-muted-foreground flex items-center gap-2">
                <Loader2Icon className="size-4 animate-spin" /> Generating response…
              </p>
            )}
            {response && <Markdown isStreaming={isLoading}>{response}</Markdown>}
            {earlier.length > 0 && <MessageEntries messages={earlier} assistantName="Zorvek" className="mt-3 flex flex-col gap-2 border-t pt-2" />}
          </div>
        </section>
      )}
      {response && !isLoading && (
        <div className="flex gap-1">
          {followUps.map((chip) => (
            <Button
              key={chip.label}
              size="sm"
              variant="outline"
              title="Add to your draft"
              disabled={!draftBlank}
              onClick={() => {
                // Blank text still typed would otherwise show over the chip's.
                question.handOn();
                setInput(chip.text);
                focusSoon();
              }}
            >
              {chip.label}
            </Button>
          ))}
        </div>
      )}
      <div className="flex items-center gap-2">
        <InputField
          {...NO_TEXT_ASSIST}
          {...question.field}
          aria-label="Question"
          dir="auto"
          placeholder={screenContextOnSend ? "Ask about your screen…" : "Ask a question…"}
          disabled={isLoading || props.isHidden}
          onKeyDown={(event) => {
            if (event.key === "Enter") question.handOn();
            props.handleKeyPress(event);
          }}
          onPaste={props.handlePaste}
          className="flex-1"
        />
        {props.controls}
        {hasConversation && !isLoading && (
          <MessageHistory
            conversationHistory={conversationHistory}
            currentConversationId={currentConversationId}
            onStartNewConversation={props.startNewConversation}
            messageHistoryOpen={props.messageHistoryOpen}
            setMessageHistoryOpen={props.setMessageHistoryOpen}
          />
        )}
        <Button
          size="icon"
          aria-label="Send question"
          title="Send question"
          disabled={!canSend}
          onClick={() => {
            question.handOn();
            void props.submit();
          }}
        >
          <ArrowUpIcon />
        </Button>
      </div>
    </div>
  );
}
