// "/chats": every conversation, grouped by the day it was last updated, newest first, with a
// search on the titles. Only the rows near the visible part are rendered; more are added as the
// list scrolls, so ten thousand conversations cost what a screenful does.
import { type ReactNode, useEffect, useMemo, useRef, useState } from "react";
import { useNavigate } from "react-router";
import { AlertTriangleIcon, MessagesSquareIcon, SearchIcon } from "lucide-react";
import { Badge } from "@/kit/badge";
import { Button } from "@/kit/button";
import { Empty } from "@/kit/empty-state";
import { InputField, NO_TEXT_ASSIST } from "@/kit/input-field";
import { PageLayout } from "@/kit/layouts/page-layout";
import type { ConversationSummary } from "./conversation-summaries";
import { dayLabel, groupByDay, searchDays, timeLabel } from "./day-groups";
import { useHistory } from "./use-history";

/** Rows rendered at first (the dashboard window's height) and added each time the end comes near. */
export const ROWS_PER_STEP = 16;

function ConversationCard({ conversation, onOpen }: { conversation: ConversationSummary; onOpen: () => void }) {
  return (
    <button
      type="button"
      onClick={onOpen}
      data-conversation-id={conversation.id}
      className="bg-card hover:bg-accent/60 focus-visible:ring-ring/50 flex w-full flex-col gap-1.5 rounded-lg border px-4 py-3 text-left transition-colors outline-none focus-visible:ring-[3px]"
    >
      <div className="flex items-center justify-between gap-3">
        <span dir="auto" className="min-w-0 truncate text-sm font-medium" title={conversation.title}>
          {conversation.title}
        </span>
        <div className="flex shrink-0 items-center gap-1.5">
          <Badge variant="secondary">{conversation.messageCount} messages</Badge>
          <Badge variant="outline">{timeLabel(conversation.updatedAt)}</Badge>
        </div>
      </div>
      {conversation.preview && conversation.preview !== conversation.title && (
        <span dir="auto" className="text-muted-foreground truncate text-xs">
          {conversation.preview}
        </span>
      )}
    </button>
  );
}

export function Dashboard() {
  const history = useHistory();
  const navigate = useNavigate();
  const [shownRows, setShownRows] = useState(ROWS_PER_STEP);
  const end = useRef<HTMLDivElement | null>(null);

  const days = useMemo(
    () =>
      searchDays(
        groupByDay(history.conversations, (c) => c.updatedAt),
        history.search.trim() ? history.search : "",
      ),
    [history.conversations, history.search],
  );
  const totalRows = useMemo(() => days.reduce((n, d) => n + d.items.length, 0), [days]);

  // A new search starts from the top again.
  useEffect(() => setShownRows(ROWS_PER_STEP), [history.search]);

  useEffect(() => {
    const sentinel = end.current;
    if (!sentinel || shownRows >= totalRows) return;
    // Rows are added a screen ahead of the end, so scrolling never meets it.
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((e) => e.isIntersecting)) setShownRows((n) => n + ROWS_PER_STEP);
      },
      { rootMargin: "0px 0px 800px 0px" },
    );
    observer.observe(sentinel);
    return () => observer.disconnect();
  }, [shownRows, totalRows]);

  // The days and rows that fit in the rendered budget.
  const visible = useMemo(() => {
    let budget = shownRows;
    const out: { day: number; items: ConversationSummary[] }[] = [];
    for (const group of days) {
      if (budget <= 0) break;
      out.push({ day: group.day, items: group.items.slice(0, budget) });
      budget -= group.items.length;
    }
    return out;
  }, [days, shownRows]);

  let body: ReactNode;
  if (history.loadError && history.conversations.length === 0) {
    body = (
      <div className="flex flex-col items-center gap-3">
        <Empty icon={<AlertTriangleIcon />} title={history.loadError} description="The conversation list could not be read." />
        <Button variant="outline" onClick={() => void history.refreshConversations()}>
          Try again
        </Button>
      </div>
    );
  } else if (history.conversations.length === 0) {
    body = (
      <Empty icon={<MessagesSquareIcon />} title="No conversations found" description="Start a new conversation to get started" isLoading={history.isLoading} />
    );
  } else {
    body = (
      <>
        <div className="relative">
          <SearchIcon className="text-muted-foreground pointer-events-none absolute top-1/2 left-3 size-4 -translate-y-1/2" />
          <InputField
            {...NO_TEXT_ASSIST}
            type="search"
            aria-label="Search conversations"
            placeholder="Search conversations..."
            value={history.search}
            onChange={(e) => history.setSearch(e.target.value)}
            className="pl-9"
          />
        </div>
        {/* Busy while the newest conversations show and the rest are still being read. */}
        <div className="flex flex-col gap-6" data-conversation-list="" aria-busy={history.isLoading}>
          {visible.map((group) => (
            <section key={group.day} className="flex flex-col gap-2" aria-label={dayLabel(group.day)}>
              <h2 className="text-muted-foreground text-xs font-semibold tracking-wide uppercase">{dayLabel(group.day)}</h2>
              {group.items.map((c) => (
                <ConversationCard
                  key={c.id}
                  conversation={c}
                  onOpen={() => {
                    history.handleViewConversation(c);
                    void navigate(`/chats/view/${encodeURIComponent(c.id)}`);
                  }}
                />
              ))}
            </section>
          ))}
        </div>
        {shownRows < totalRows && <div ref={end} className="h-8" aria-hidden />}
      </>
    );
  }

  return (
    <PageLayout title="All conversations" description="View all your conversations">
      {body}
    </PageLayout>
  );
}
