// The transcription and the answer, or the whole conversation so far.
import { Loader2Icon } from "lucide-react";
import { CopyButton } from "@/kit/copy-button";
import { Markdown } from "@/chat/markdown/lazy-markdown";
import { Switch } from "@/kit/switch";
import { isMacOS } from "@/shell/platform";
import type { Conversation } from "@/chat/records";

export interface ResultsSectionProps {
  lastTranscription: string;
  lastAIResponse: string;
  isAIProcessing: boolean;
  conversation: Conversation;
  conversationView: boolean;
  setConversationView: (on: boolean) => void;
}

function Generating({ text }: { text: string }) {
  return (
    <div className="text-muted-foreground flex items-center gap-2 text-sm">
      <Loader2Icon className="size-4 animate-spin" />
      {text}
    </div>
  );
}

function Labelled({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <div className="flex flex-col gap-0.5">
      <span className="text-muted-foreground text-[10px] font-semibold uppercase">{label}</span>
      <div className="text-sm">{children}</div>
    </div>
  );
}

export function ResultsSection(props: ResultsSectionProps) {
  const { lastTranscription, lastAIResponse, isAIProcessing, conversation, conversationView } = props;
  const hasAnswer = lastAIResponse !== "" || isAIProcessing;
  if (!hasAnswer && !lastTranscription) return null;
  const streaming = isAIProcessing && lastAIResponse !== "";
  const earlier = [...conversation.messages.slice(2)].sort((a, b) => b.timestamp - a.timestamp);
  return (
    <section aria-label="System audio results" className="flex flex-col gap-2">
      <div className="flex items-center gap-2">
        <h3 className="text-sm font-semibold">{conversationView ? "Conversation" : "AI Response"}</h3>
        <span className="text-muted-foreground ml-auto text-[10px]">{`${isMacOS() ? "⌘" : "Ctrl"}+K`}</span>
        <Switch aria-label="Conversation view" checked={conversationView} onCheckedChange={props.setConversationView} />
        {lastAIResponse && <CopyButton content={lastAIResponse} />}
      </div>
      {conversationView ? (
        <div className="flex flex-col gap-3">
          <Labelled label="AI">{lastAIResponse ? <Markdown isStreaming={streaming}>{lastAIResponse}</Markdown> : <Generating text="Generating..." />}</Labelled>
          {lastTranscription && <Labelled label="System">{lastTranscription}</Labelled>}
          {conversation.messages.length > 2 && (
            <div className="flex flex-col gap-2 border-t pt-2">
              <span className="text-muted-foreground text-xs">Previous</span>
              {earlier.map((m) => (
                <Labelled key={m.id} label={m.role === "user" ? "System" : "AI"}>
                  <Markdown>{m.content}</Markdown>
                </Labelled>
              ))}
            </div>
          )}
        </div>
      ) : (
        <div className="flex flex-col gap-2" data-testid="system-audio-answer">
          {lastTranscription && (
            <p className="text-sm">
              <span className="text-muted-foreground font-medium">System:</span> {lastTranscription}
            </p>
          )}
          {hasAnswer &&
            (isAIProcessing && !lastAIResponse ? (
              <Generating text="Generating response..." />
            ) : (
              <div className="text-sm">
                <Markdown isStreaming={streaming}>{lastAIResponse}</Markdown>
                {streaming && <span className="animate-pulse">▍</span>}
              </div>
            ))}
        </div>
      )}
    </section>
  );
}
