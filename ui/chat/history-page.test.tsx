// "/chats" and the history hook against the real SQL plug-in.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, renderHook, screen, waitFor, within } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useParams } from "react-router";
import { SQL_SERVER, startRealDatabase, type RealDatabase } from "@/tests/real-database";
import { deliverEvent, listen } from "@/shell/bridge";
import { stampExchange, DOWNLOAD_SUCCESS_DISPLAY_MS, type Conversation } from "./records";
import { getConversationById, resetDatabaseHandle } from "./storage";
import { saveConversation } from "@/tests/conversation-seed";
import { Dashboard, ROWS_PER_STEP } from "./history-page";
import { FIRST_SCREEN_CONVERSATIONS, LOAD_FAILED_TEXT, useHistory } from "./use-history";
import { CONVERSATION_SELECTED_KEY } from "./use-conversation-selection";
import { CONVERSATION_CHANGED_EVENT } from "./conversation-changes";

const download = vi.hoisted(() => ({ calls: [] as { name: string; blob: Blob }[], result: Promise.resolve("/tmp/x") }));
vi.mock("@/shell/download", () => ({
  downloadFile: (name: string, blob: Blob) => {
    download.calls.push({ name, blob });
    return download.result;
  },
}));

function textOf(blob: Blob): Promise<string> {
  return new Promise((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.readAsText(blob);
  });
}

let db: RealDatabase;
const emitted: unknown[] = [];
// The list's end marker watchers; a test scrolls by telling them the marker came into view.
const observers: { callback: IntersectionObserverCallback }[] = [];

function at(day: number, hour: number): number {
  return new Date(2026, 2, day, hour, 7).getTime();
}

async function store(id: string, title: string, time: number, pairs = 1) {
  const messages = Array.from({ length: pairs }, (_, i) => stampExchange(`${title} q${i}`, `a${i}`, time + 10 * i)).flat();
  const c: Conversation = { id, title, createdAt: time, updatedAt: time, messages };
  await saveConversation(c);
}

function Opened() {
  return <p>opened {useParams().conversationId}</p>;
}

function renderList() {
  render(
    <MemoryRouter initialEntries={["/chats"]}>
      <Routes>
        <Route path="/chats" element={<Dashboard />} />
        <Route path="/chats/view/:conversationId" element={<Opened />} />
      </Routes>
    </MemoryRouter>,
  );
}

function dayTitles(day: string): string[] {
  const section = screen.getByRole("region", { name: day });
  return within(section)
    .getAllByRole("button")
    .map((b) => b.querySelector("span")!.textContent!);
}

describe.skipIf(!SQL_SERVER)("the conversation list", () => {
  beforeEach(async () => {
    localStorage.clear();
    emitted.length = 0;
    download.calls.length = 0;
    download.result = Promise.resolve("/tmp/x");
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    resetDatabaseHandle();
    db = await startRealDatabase("dashboard", {
      "plugin:event|emit": (args) => {
        emitted.push(args);
        deliverEvent(String(args.event), args.payload);
        return null;
      },
    });
    observers.length = 0;
    globalThis.IntersectionObserver = class {
      constructor(readonly callback: IntersectionObserverCallback) {
        observers.push(this);
      }
      observe() {}
      disconnect() {
        observers.splice(observers.indexOf(this), 1);
      }
    } as unknown as typeof IntersectionObserver;
  });
  afterEach(async () => {
    cleanup();
    await db.stop();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it("groups by day, newest first, searches whole days and opens a conversation", async () => {
    await store("conv_1", "Weekly plan", at(4, 15), 2);
    await store("conv_2", "Groceries", at(4, 9));
    await store("conv_3", "Old notes", at(2, 11));
    await store("conv_4", "Planning poker", at(2, 8));
    await store("conv_5", "Recipes", at(1, 20));
    renderList();
    await screen.findByRole("region", { name: "Wed, Mar 4" });
    expect(screen.getAllByRole("region").map((r) => r.getAttribute("aria-label"))).toEqual(["Wed, Mar 4", "Mon, Mar 2", "Sun, Mar 1"]);
    expect(dayTitles("Wed, Mar 4")).toEqual(["Weekly plan", "Groceries"]);
    const first = screen.getAllByRole("button")[0];
    expect(within(first).getByText("4 messages")).toBeTruthy();
    expect(within(first).getByText("03:07 PM")).toBeTruthy();

    fireEvent.change(screen.getByPlaceholderText("Search conversations..."), { target: { value: "PLAN" } });
    expect(screen.getAllByRole("region").map((r) => r.getAttribute("aria-label"))).toEqual(["Wed, Mar 4", "Mon, Mar 2"]);
    expect(dayTitles("Mon, Mar 2")).toEqual(["Old notes", "Planning poker"]);

    fireEvent.click(screen.getByText("Planning poker"));
    expect(await screen.findByText("opened conv_4")).toBeTruthy();
  });

  it("renders the first rows and adds more as the end of the list comes into view", async () => {
    await db.command("dashboard", "execute", { db: "sqlite:zorvek.db", query: "BEGIN", values: [] });
    for (let i = 0; i < ROWS_PER_STEP * 2 + 10; i++) {
      await db.command("dashboard", "execute", {
        db: "sqlite:zorvek.db",
        query: "INSERT INTO conversations (id, title, created_at, updated_at) VALUES (?, ?, ?, ?)",
        values: [`conv_${i}`, `Title ${i}`, at(4, 15) - i * 3600_000, at(4, 15) - i * 3600_000],
      });
    }
    await db.command("dashboard", "execute", { db: "sqlite:zorvek.db", query: "COMMIT", values: [] });
    renderList();
    const cards = () => document.querySelectorAll("[data-conversation-id]").length;
    await waitFor(() => expect(cards()).toBe(ROWS_PER_STEP));
    // The end of the list is watched from an effect that runs after the rows are on the page.
    await waitFor(() => expect(observers).toHaveLength(1));
    const scrolled = async () =>
      act(async () => observers.at(-1)!.callback([{ isIntersecting: true } as IntersectionObserverEntry], {} as IntersectionObserver));
    await scrolled();
    expect(cards()).toBe(ROWS_PER_STEP * 2);
    await scrolled();
    expect(cards()).toBe(ROWS_PER_STEP * 2 + 10);
    // Every row is shown: nothing is left to watch for.
    expect(observers).toHaveLength(0);
    expect(screen.getByText(`Title ${ROWS_PER_STEP * 2 + 9}`)).toBeTruthy();
  });

  describe("while the whole list is still being read", () => {
    const wholeList = (query: string) => !query.trimEnd().endsWith("LIMIT $1");
    // `n` conversations ten minutes apart, newest "conv_0", in one statement.
    async function storeMany(n: number) {
      await db.command("dashboard", "execute", {
        db: "sqlite:zorvek.db",
        query: `WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i + 1 < $1)
          INSERT INTO conversations (id, title, created_at, updated_at)
          SELECT 'conv_' || i, 'Title ' || i, $2 - i * 600000, $2 - i * 600000 FROM k`,
        values: [n, at(4, 15)],
      });
    }
    const cards = () => document.querySelectorAll("[data-conversation-id]").length;
    const busy = () => document.querySelector("[data-conversation-list]")?.getAttribute("aria-busy");
    const scrolled = async () =>
      act(async () => observers.at(-1)?.callback([{ isIntersecting: true } as IntersectionObserverEntry], {} as IntersectionObserver));
    // Scrolls step by step while `more` holds, a bounded number of times (a test that times out
    // must not leave a loop running).
    const scrollWhile = async (more: () => boolean) => {
      for (let step = 0; step < 20 && more(); step++) await scrolled();
    };

    it("the newest conversations show at once, the rest when they are read", async () => {
      await storeMany(FIRST_SCREEN_CONVERSATIONS + 30);
      const read = db.holdNextSelect(wholeList);
      renderList();
      await waitFor(() => expect(cards()).toBe(ROWS_PER_STEP));
      expect(busy()).toBe("true");
      await scrollWhile(() => cards() < FIRST_SCREEN_CONVERSATIONS);
      expect(cards()).toBe(FIRST_SCREEN_CONVERSATIONS);
      expect(screen.queryByText(`Title ${FIRST_SCREEN_CONVERSATIONS}`)).toBeNull();

      read.release();
      await waitFor(() => expect(busy()).toBe("false"));
      // The list watches its end again in an effect after the render that ends the read: scroll
      // until every row is shown, not while a watcher happens to be there.
      await scrollWhile(() => cards() < FIRST_SCREEN_CONVERSATIONS + 30);
      expect(cards()).toBe(FIRST_SCREEN_CONVERSATIONS + 30);
      expect(screen.getByText(`Title ${FIRST_SCREEN_CONVERSATIONS + 29}`)).toBeTruthy();
    });

    it("a refresh of a list on screen replaces it with the whole list, never with the newest part", async () => {
      await storeMany(FIRST_SCREEN_CONVERSATIONS + 30);
      const { result } = renderHook(() => useHistory());
      await waitFor(() => expect(result.current.isLoading).toBe(false));
      expect(result.current.conversations).toHaveLength(FIRST_SCREEN_CONVERSATIONS + 30);
      const asked: string[] = [];
      const read = db.holdNextSelect((query) => {
        asked.push(query);
        return wholeList(query);
      });
      const refreshed = act(() => result.current.refreshConversations());
      await waitFor(() => expect(asked).toHaveLength(1));
      expect(asked.filter((query) => !wholeList(query))).toEqual([]); // no read of the newest part
      read.release();
      await refreshed;
      expect(result.current.conversations).toHaveLength(FIRST_SCREEN_CONVERSATIONS + 30);
    });

    it("a conversation deleted meanwhile stays deleted when the whole list arrives", async () => {
      await storeMany(10);
      const read = db.holdNextSelect(wholeList);
      const { result } = renderHook(() => useHistory());
      await waitFor(() => expect(result.current.conversations).toHaveLength(10));
      act(() => result.current.handleDeleteConfirm("conv_3"));
      await act(() => result.current.confirmDelete());
      read.release();
      await waitFor(() => expect(result.current.isLoading).toBe(false));
      expect(result.current.conversations.map((c) => c.id)).not.toContain("conv_3");
      expect(result.current.conversations).toHaveLength(9);
    });

    it("a whole list that fails shows the failure, not the part already shown", async () => {
      await storeMany(10);
      const read = db.holdNextSelect(wholeList);
      renderList();
      await waitFor(() => expect(cards()).toBe(10));
      read.fail("disk I/O error");
      expect(await screen.findByText(LOAD_FAILED_TEXT)).toBeTruthy();
      expect(cards()).toBe(0);
    });
  });

  it("a list that cannot be read says so, and can be tried again", async () => {
    await store("conv_1", "Kept", at(4, 15));
    await db.command("dashboard", "execute", { db: "sqlite:zorvek.db", query: "ALTER TABLE conversations RENAME TO c_away", values: [] });
    renderList();
    expect(await screen.findByText(LOAD_FAILED_TEXT)).toBeTruthy();
    expect(screen.queryByText("No conversations found")).toBeNull();
    await db.command("dashboard", "execute", { db: "sqlite:zorvek.db", query: "ALTER TABLE c_away RENAME TO conversations", values: [] });
    fireEvent.click(screen.getByText("Try again"));
    expect(await screen.findByText("Kept")).toBeTruthy();
  });

  it("shows a conversation as soon as any window announces an exchange stored in it", async () => {
    await store("conv_1", "Kept", at(4, 15));
    renderList();
    await screen.findByText("Kept");
    await store("conv_2", "Asked in the bar", at(4, 16));
    act(() => deliverEvent(CONVERSATION_CHANGED_EVENT, { id: "conv_2" }));
    expect(await screen.findByText("Asked in the bar")).toBeTruthy();
  });

  it("an empty database shows the empty state", async () => {
    renderList();
    expect(await screen.findByText("No conversations found")).toBeTruthy();
    expect(screen.getByText("Start a new conversation to get started")).toBeTruthy();
  });

  it("deletes after confirmation, announces it, and keeps the card when the delete fails", async () => {
    await store("conv_1", "One", at(4, 15));
    await store("conv_2", "Two", at(4, 16));
    const heard: unknown[] = [];
    const stop = await listen("conversation-deleted", ({ payload }) => heard.push(payload));
    const { result } = renderHook(() => useHistory());
    await waitFor(() => expect(result.current.conversations).toHaveLength(2));

    act(() => result.current.handleDeleteConfirm("conv_1"));
    expect(result.current.deleteConfirm).toBe("conv_1");
    await act(() => result.current.confirmDelete());
    expect(result.current.conversations.map((c) => c.id)).toEqual(["conv_2"]);
    expect(result.current.deleteConfirm).toBeNull();
    expect(await getConversationById("conv_1")).toBeNull();
    expect(heard).toEqual([{ id: "conv_1" }]);

    db.failNextExecute("DELETE FROM conversations", "database is locked");
    act(() => result.current.handleDeleteConfirm("conv_2"));
    await act(() => result.current.confirmDelete());
    expect(result.current.conversations.map((c) => c.id)).toEqual(["conv_2"]);
    expect(result.current.deleteConfirm).toBeNull();
    expect(heard).toHaveLength(1);
    stop();
  });

  it("Open in Overlay writes a new value on every press", async () => {
    const { result } = renderHook(() => useHistory({ loadList: false }));
    const values: string[] = [];
    const clock = vi.spyOn(Date, "now");
    for (const now of [5000, 6000]) {
      clock.mockReturnValue(now);
      act(() => result.current.handleAttachToOverlay("conv_1"));
      values.push(localStorage.getItem(CONVERSATION_SELECTED_KEY)!);
      expect(result.current.isAttached).toBe(true);
    }
    expect(values[0]).not.toBe(values[1]);
    expect(values.map((v) => JSON.parse(v).id)).toEqual(["conv_1", "conv_1"]);
  });

  it("shows Downloaded only once the file is written, for a second, and never after a failure", async () => {
    await store("conv_1", "Q3 plan: budget & hiring", at(4, 15));
    const c = (await getConversationById("conv_1"))!;
    let written!: (path: string) => void;
    download.result = new Promise((resolve) => (written = resolve));
    const { result } = renderHook(() => useHistory({ loadList: false }));
    let done!: Promise<void>;
    act(() => void (done = result.current.handleDownload(c)));
    await waitFor(() => expect(download.calls.map((d) => d.name)).toEqual(["q3_plan__budget_.md"]));
    expect(download.calls[0].blob.type).toBe("text/markdown");
    expect(await textOf(download.calls[0].blob)).toMatch(/^# Q3 plan: budget & hiring\n\n\*\*Created:\*\* /);
    expect(result.current.isDownloaded).toBe(false);

    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    await act(async () => {
      written("/home/u/Downloads/q3_plan__budget_.md");
      await done;
    });
    expect(result.current.isDownloaded).toBe(true);
    expect(result.current.downloadedConversations.has("conv_1")).toBe(true);
    act(() => vi.advanceTimersByTime(DOWNLOAD_SUCCESS_DISPLAY_MS));
    expect(result.current.isDownloaded).toBe(false);
    vi.useRealTimers();

    download.result = Promise.reject(new Error("cancelled"));
    download.result.catch(() => undefined);
    await act(() => result.current.handleDownload(c));
    expect(result.current.isDownloaded).toBe(false);
    expect(console.error).toHaveBeenCalledWith("Failed to download conversation:", expect.any(Error));
  });

  it("exports the conversation as stored now, with what another window added since the page read it", async () => {
    await store("conv_1", "Plan", at(4, 15));
    const read = (await getConversationById("conv_1"))!;
    // The bar adds an exchange after the page has read the conversation.
    await saveConversation({ ...read, messages: [...read.messages, ...stampExchange("from the bar", "bar answer", at(4, 16))] });
    const { result } = renderHook(() => useHistory({ loadList: false }));
    await act(() => result.current.handleDownload(read));
    const text = await textOf(download.calls[0].blob);
    expect(text).toContain("from the bar");
    expect(text).toContain("bar answer");
  });
});
