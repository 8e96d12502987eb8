// A conversation's messages as a chat: questions on the right, answers on the left, a day badge
// wherever the day changes.
//
// Only the rows near the visible part are in the page, so a conversation of thousands of
// messages costs what a screenful does, and it opens at its newest messages. A row that comes
// into view shows its text at once and its formatted form in a render that does not hold up the
// page's input (the formatting of a long answer can take longer than a frame).
import {
  createContext,
  memo,
  startTransition,
  useCallback,
  useContext,
  useEffect,
  useImperativeHandle,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type Ref,
} from "react";
import { observeElementRect, useVirtualizer, type Virtualizer } from "@tanstack/react-virtual";
import { BotIcon, MessagesSquareIcon, UserIcon } from "lucide-react";
import { Badge } from "@/kit/badge";
import { cn } from "@/kit/cn";
import { Empty } from "@/kit/empty-state";
import { Markdown } from "@/chat/markdown/lazy-markdown";
import { dayLabel, isNewDay, timeLabel } from "../day-groups";
import type { Message } from "../records";

export type Row = { kind: "day"; key: string; day: number } | { kind: "message"; key: string; message: Message };

/** The rows of a conversation: each message, with a day row before the first of each day. */
export function messageRows(messages: readonly Message[]): Row[] {
  const rows: Row[] = [];
  messages.forEach((message, i) => {
    if (isNewDay(messages[i - 1]?.timestamp, message.timestamp)) rows.push({ kind: "day", key: `day-${message.id}`, day: message.timestamp });
    rows.push({ kind: "message", key: message.id, message });
  });
  return rows;
}

const estimates = new WeakMap<Message, number>();

/** A row's height before it has been measured, from the length of its text. */
export function estimatedHeight(row: Row): number {
  if (row.kind === "day") return 38;
  let height = estimates.get(row.message);
  if (height === undefined) {
    const { content } = row.message;
    let lines = 1;
    for (let at = content.indexOf("\n"); at >= 0; at = content.indexOf("\n", at + 1)) lines++;
    height = Math.min(4000, 72 + Math.round(lines + content.length / 80) * 20);
    estimates.set(row.message, height);
  }
  return height;
}

// While the list scrolls, rows that come into view stay as text: formatting each would cost the
// frames of the scroll. They are formatted once it stops. The answer still being written is the
// one being read, and the view follows it by scrolling: it is formatted at once, or it would
// change its form (and its height) under the reader when the stream pauses.
const ScrollingContext = createContext(false);
// How long after its last scroll event the list counts as still scrolling.
const SCROLL_SETTLE_MS = 150;

/** Whether `scroller` is being scrolled: from a scroll event until none has come for a while. */
function useScrolling(scroller: HTMLElement | null): boolean {
  const [scrolling, setScrolling] = useState(false);
  useEffect(() => {
    if (!scroller) return;
    let settle: ReturnType<typeof setTimeout> | undefined;
    const onScroll = () => {
      setScrolling(true);
      clearTimeout(settle);
      settle = setTimeout(() => setScrolling(false), SCROLL_SETTLE_MS);
    };
    scroller.addEventListener("scroll", onScroll, { passive: true });
    return () => {
      scroller.removeEventListener("scroll", onScroll);
      clearTimeout(settle);
      setScrolling(false);
    };
  }, [scroller]);
  return scrolling;
}

/** The text of a message at once, its formatted form in a render that may wait. */
function MessageText({ content, streaming }: { content: string; streaming: boolean }) {
  const scrolling = useContext(ScrollingContext);
  const [formatted, setFormatted] = useState(false);
  useEffect(() => {
    if (!formatted && (streaming || !scrolling)) startTransition(() => setFormatted(true));
  }, [formatted, scrolling, streaming]);
  if (!formatted)
    return (
      <div className="whitespace-pre-wrap text-start" dir="auto">
        {content}
      </div>
    );
  return <Markdown isStreaming={streaming}>{content}</Markdown>;
}

const MessageRow = memo(function MessageRow({ message, streaming }: { message: Message; streaming: boolean }) {
  const mine = message.role === "user";
  return (
    <div className={cn("flex items-start gap-2", mine && "flex-row-reverse")}>
      <span
        className={cn("flex size-7 shrink-0 items-center justify-center rounded-full border", mine ? "bg-primary text-primary-foreground" : "bg-muted")}
        role="img"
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
          <MessageText content={message.content} streaming={streaming} />
        </div>
        <time className="text-muted-foreground px-1 text-[11px]">{timeLabel(message.timestamp)}</time>
      </div>
    </div>
  );
});

/** The element that scrolls the list: the page's scroll area around it. */
function scrollerOf(element: Element | null): HTMLElement | null {
  return element?.closest<HTMLElement>("[data-slot=scroll-area-viewport]") ?? null;
}

/** How far the list starts below the top of what its scroller scrolls. */
function offsetIn(list: HTMLElement, scroller: HTMLElement): number {
  return list.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
}

// Where there is no layout (tests, a hidden window), a screen's worth of rows is rendered.
const INITIAL_RECT = { width: 800, height: 800 };
function observeRect(instance: Virtualizer<HTMLElement, Element>, report: (rect: { width: number; height: number }) => void) {
  return observeElementRect(instance, (rect) => report(rect.height > 0 ? rect : INITIAL_RECT));
}
const GAP = 16;
// How near its end the view may be and still count as showing the end: a reader who scrolled up
// further than this is left where they are.
const FOLLOW_DISTANCE = 48;

/** What the page asks of the list's end while a question is answered. */
export interface MessageListEnd {
  /** Brings the newest message's end into view (a question was sent). */
  show(): void;
  /** The newest message grows: its end stays in view unless the reader has scrolled up from it. */
  follow(): void;
}

export function MessageList({
  messages,
  streaming,
  loading,
  endRef,
}: {
  messages: Message[];
  streaming: boolean;
  loading: boolean;
  endRef?: Ref<MessageListEnd>;
}) {
  const list = useRef<HTMLOListElement | null>(null);
  const [margin, setMargin] = useState(0);
  // The list tells scrolling from its own scroller's events: the virtualizer's flag could stay
  // set long after a scroll the virtualizer made itself had ended, leaving rows unformatted.
  const [scroller, setScroller] = useState<HTMLElement | null>(null);
  const scrolling = useScrolling(scroller);
  const rows = useMemo(() => messageRows(messages), [messages]);
  const lastMessage = messages[messages.length - 1]?.id;
  // The virtualizer measures its rows again whenever these change: they change with the rows.
  const { estimateSize, getItemKey } = useMemo(() => {
    const sizes = rows.map(estimatedHeight);
    return { estimateSize: (i: number) => sizes[i], getItemKey: (i: number) => rows[i].key };
  }, [rows]);

  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scrollerOf(list.current),
    estimateSize,
    getItemKey,
    overscan: 4,
    gap: GAP,
    scrollMargin: margin,
    initialRect: INITIAL_RECT,
    observeElementRect: observeRect,
    // A growing answer at the end keeps the end in view; rows measured above the view keep what
    // is in view where it is.
    anchorTo: "end",
    // Scrolling moves the rows without a render; one happens when rows come or go.
    directDomUpdates: true,
  });

  useLayoutEffect(() => {
    const element = scrollerOf(list.current);
    setScroller(element);
    if (element && list.current) setMargin(offsetIn(list.current, element));
  }, [rows.length === 0]);

  // A conversation opens at its newest messages.
  const opened = useRef(false);
  useLayoutEffect(() => {
    if (opened.current || rows.length === 0) return;
    opened.current = true;
    virtualizer.scrollToEnd();
  }, [rows.length, virtualizer]);

  // The view goes to the end itself, at once: the rows' heights are estimates measured as they
  // come into view, so an end marker below the list moves while a smooth scroll heads for it,
  // and the measuring stops such a scroll. Once at the end, the virtualizer keeps it there as the
  // last row grows.
  const toEndAfterRender = useRef(false);
  useImperativeHandle(
    endRef,
    () => ({
      show() {
        toEndAfterRender.current = true;
        virtualizer.scrollToEnd();
      },
      follow() {
        if (virtualizer.isAtEnd(FOLLOW_DISTANCE)) toEndAfterRender.current = true;
      },
    }),
    [virtualizer],
  );
  useLayoutEffect(() => {
    if (!toEndAfterRender.current) return;
    toEndAfterRender.current = false;
    virtualizer.scrollToEnd();
  }, [rows, virtualizer]);

  const { containerRef } = virtualizer;
  const listRef = useCallback(
    (node: HTMLOListElement | null) => {
      list.current = node;
      containerRef(node);
    },
    [containerRef],
  );

  if (messages.length === 0) {
    return <Empty icon={<MessagesSquareIcon />} title="No messages found" description="Start a new message to get started" isLoading={loading} />;
  }
  return (
    <ScrollingContext.Provider value={scrolling}>
      <ol ref={listRef} className="relative w-full" aria-label="Messages">
        {virtualizer.getVirtualItems().map((item) => {
          const row = rows[item.index];
          return (
            <li
              key={item.key}
              data-index={item.index}
              ref={virtualizer.measureElement}
              className={cn("absolute top-0 left-0 w-full", row.kind === "day" && "flex justify-center")}
              data-role={row.kind === "message" ? row.message.role : undefined}
            >
              {row.kind === "day" ? (
                <Badge variant="outline" data-day-badge>
                  {dayLabel(row.day)}
                </Badge>
              ) : (
                <MessageRow message={row.message} streaming={streaming && row.message.id === lastMessage && row.message.role !== "user"} />
              )}
            </li>
          );
        })}
      </ol>
    </ScrollingContext.Provider>
  );
}
