// One question's life, the same for every engine that answers: the newest question wins (asking
// again aborts the answer under way, and its later pieces are dropped), the provider is chosen,
// the answer streams in piece by piece, and the whole exchange is saved into a conversation.
//
// The engines differ only in what they show and when; they say so through the events of each
// question. An event fires only while its question is the newest one, except the save's, which
// report on an exchange that was answered and is saved even when the engine has moved on.
import { fetchAIResponse, type AIRequestOptions } from "@/ai/request-engine";
import type { CurlProvider, SelectedProvider } from "@/settings/provider-types";
import { errorMessage } from "@/shell/error-message";
import { generateRequestId } from "./records";
import { ConversationGoneError, type ChatThread, type ExchangeQueue, type HistoryPair } from "./exchange-queue";

/** Each engine's own words for the ways a question fails. */
export interface AnswerTexts {
  /** No provider is chosen. */
  noProvider: string;
  /** The chosen provider is none of the providers. */
  unknownProvider: string;
  /** A failure without a message of its own. */
  failed: string;
  /** Whether a command's plain-text rejection is shown as it stands (else `failed` is). */
  textRejections: boolean;
}

/** What the provider is chosen from, as stored when the question is asked. */
export interface ProviderSettings {
  hosted: boolean;
  selected: SelectedProvider;
  providers: CurlProvider[];
}

/** The chosen provider (undefined for the hosted service), or the text that stops the question. */
export function chooseProvider(
  { hosted, selected, providers }: ProviderSettings,
  texts: Pick<AnswerTexts, "noProvider" | "unknownProvider">,
): CurlProvider | undefined | string {
  if (hosted) return undefined;
  if (!selected.provider) return texts.noProvider;
  return providers.find((p) => p.id === selected.provider) ?? texts.unknownProvider;
}

export interface Question {
  text: string;
  systemPrompt?: string;
  images?: string[];
  /** The conversation it is sent with; awaited once the provider is chosen and `prepare` is done. */
  history: HistoryPair[] | Promise<HistoryPair[]>;
  /** Work before sending, once the provider is chosen (a screen capture); a throw fails the question. */
  prepare?(provider: CurlProvider | undefined): Promise<Partial<Pick<Question, "systemPrompt" | "images">> | undefined>;
  /** The conversation the exchange is saved into, asked once the answer is complete; none: not saved. */
  thread?(): ChatThread;
  /** An answer cut short by a failure still counts as far as it came (it is answered and saved). */
  keepPartial?: boolean;
  /** Replaces some of the session's texts for this question. */
  texts?: Partial<AnswerTexts>;
}

export interface AnswerEvents {
  /** No provider to ask: the question was not sent. */
  refused?(text: string): void;
  /** The question has left; the answer is coming. */
  sent?(): void;
  piece?(piece: string, answer: string): void;
  failed?(text: string): void;
  /** The answer is complete (possibly empty; an empty one is not saved). */
  answered?(answer: string): void;
  saved?(id: string, thread: ChatThread): void;
  /** The conversation was deleted before the save ran; it stays deleted and the exchange is not saved. */
  gone?(error: ConversationGoneError): void;
  saveFailed?(error: unknown): void;
}

/** How a question ended: "dropped" when a newer one or a cancel took its place. */
export type AskOutcome = "answered" | "refused" | "failed" | "dropped";

export interface SessionDeps {
  settings(): ProviderSettings;
  texts: AnswerTexts;
  queue: ExchangeQueue;
  stream?: (options: AIRequestOptions) => AsyncIterator<string>;
}

interface Ticket {
  id: string;
  controller: AbortController;
}

export class AnswerSession {
  private current: Ticket | null = null;

  constructor(private readonly deps: SessionDeps) {}

  /** A question is under way (asked and neither answered, failed nor cancelled). */
  get busy(): boolean {
    return this.current !== null;
  }

  /** Stops the answer under way; nothing more of it is shown or saved. */
  cancel(): void {
    this.current?.controller.abort();
    this.current = null;
  }

  async ask(question: Question, events: AnswerEvents = {}): Promise<AskOutcome> {
    this.current?.controller.abort();
    const ticket: Ticket = { id: generateRequestId(), controller: new AbortController() };
    this.current = ticket;
    const live = () => this.current?.id === ticket.id && !ticket.controller.signal.aborted;
    const release = () => {
      if (this.current === ticket) this.current = null;
    };
    const texts = { ...this.deps.texts, ...question.texts };
    const textOf = (error: unknown) => errorMessage(error, texts.failed, texts.textRejections);

    const settings = this.deps.settings();
    const provider = chooseProvider(settings, texts);
    if (typeof provider === "string") {
      release();
      events.refused?.(provider);
      return "refused";
    }

    let { systemPrompt, images = [] } = question;
    let history: HistoryPair[];
    try {
      const prepared = await question.prepare?.(provider);
      if (prepared) ({ systemPrompt = systemPrompt, images = images } = prepared);
      history = await question.history;
    } catch (error) {
      if (!live()) return "dropped";
      release();
      events.failed?.(textOf(error));
      return "failed";
    }
    if (!live()) return "dropped";

    const stream = this.deps.stream ?? ((options: AIRequestOptions) => fetchAIResponse(options));
    let answer = "";
    let failed = false;
    try {
      const pieces = stream({
        provider,
        selectedProvider: settings.selected,
        systemPrompt,
        history,
        userMessage: question.text,
        imagesBase64: images,
        signal: ticket.controller.signal,
      });
      // The first step sends the question: what the engine shows next renders after it has left.
      let next = pieces.next();
      events.sent?.();
      for (let step = await next; !step.done; step = await next) {
        if (!live()) {
          await pieces.return?.();
          return "dropped";
        }
        answer += step.value;
        events.piece?.(step.value, answer);
        next = pieces.next();
      }
    } catch (error) {
      if (!live()) return "dropped";
      const partial = question.keepPartial === true && answer !== "";
      if (!partial) release();
      events.failed?.(textOf(error));
      if (!partial) return "failed";
      failed = true;
    }
    if (!live()) return "dropped";
    release();
    events.answered?.(answer);
    const thread = answer ? question.thread?.() : undefined;
    if (thread) {
      this.deps.queue.save(thread, question.text, answer).then(
        (id) => events.saved?.(id, thread),
        (error: unknown) => (error instanceof ConversationGoneError ? events.gone?.(error) : events.saveFailed?.(error)),
      );
    }
    return failed ? "failed" : "answered";
  }
}
