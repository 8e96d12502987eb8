// The conversation page against the real SQL plug-in, with answer streams the test feeds.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useNavigate } from "react-router";
import { AppProvider } from "@/settings/app-context";
import type { AIRequestOptions } from "@/ai/request-engine";
import { fedAnswerStream, type FedStream } from "@/tests/fed-answer-stream";
import { APP_NATIVE_COMMANDS } from "@/tests/app-native";
import { SQL_SERVER, startRealDatabase, type RealDatabase } from "@/tests/real-database";
import { stampExchange } from "../records";
import { getConversationById, resetDatabaseHandle } from "../storage";
import { saveConversation } from "@/tests/conversation-seed";
import { View } from "./conversation-page";
import type { ProviderCatalogue } from "@/settings/provider-catalogue";

const catalogue: ProviderCatalogue = {
  aiProviders: [{ id: "p", curl: 'curl https://x -d \'{"q":"{{TEXT}}"}\'' }],
  sttProviders: [],
  readCustomProviders: () => [],
  extractVariables: () => [],
};

const streams: FedStream[] = [];
vi.mock("@/settings/hosted", async (original) => ({
  ...(await original<typeof import("@/settings/hosted")>()),
  shouldUseDrobelAPI: () => false,
}));
vi.mock("@/ai/request-engine", async (original) => ({
  ...(await original<typeof import("@/ai/request-engine")>()),
  fetchAIResponse: (options: AIRequestOptions) => fedAnswerStream(options, streams),
}));

let db: RealDatabase;
let go: (path: string) => void;

function Navigator() {
  const navigate = useNavigate();
  go = (path) => void navigate(path);
  return null;
}

function openPage(id: string) {
  render(
    <AppProvider catalogue={catalogue}>
      <MemoryRouter initialEntries={[`/chats/view/${id}`]}>
        <Navigator />
        <Routes>
          <Route path="/chats/view/:conversationId" element={<View />} />
        </Routes>
      </MemoryRouter>
    </AppProvider>,
  );
}

const shownMessages = () => [...document.querySelectorAll("li[data-role]")].map((li) => li.textContent);

describe.skipIf(!SQL_SERVER)("the conversation page", () => {
  beforeEach(async () => {
    streams.length = 0;
    localStorage.clear();
    localStorage.setItem("curl_selected_ai_provider", JSON.stringify({ provider: "p", variables: {} }));
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    resetDatabaseHandle();
    db = await startRealDatabase("dashboard", APP_NATIVE_COMMANDS);
    const day1 = new Date(2026, 2, 3, 22, 0).getTime();
    const day2 = new Date(2026, 2, 4, 9, 30).getTime();
    await saveConversation({
      id: "conv_a",
      title: "Across midnight",
      createdAt: day1,
      updatedAt: day2,
      messages: [...stampExchange("late question", "late answer", day1), ...stampExchange("morning question", "morning answer", day2)],
    });
    await saveConversation({ id: "conv_b", title: "Other", createdAt: day2, updatedAt: day2, messages: stampExchange("b question", "b answer", day2) });
  });
  afterEach(async () => {
    cleanup();
    await db.stop();
    vi.restoreAllMocks();
  });

  it("shows the title, the count and a day badge wherever the day changes", async () => {
    openPage("conv_a");
    expect(await screen.findByText("Across midnight")).toBeTruthy();
    expect(screen.getByText("4 messages in this conversation")).toBeTruthy();
    expect([...document.querySelectorAll("[data-day-badge]")].map((b) => b.textContent)).toEqual(["Tue, Mar 3", "Wed, Mar 4"]);
    expect(screen.getAllByText("10:00 PM")).toHaveLength(2);
  });

  it("an answer streaming when another conversation is opened never reaches that one", async () => {
    openPage("conv_a");
    await screen.findByText("Across midnight");
    fireEvent.change(screen.getByPlaceholderText("Type a message..."), { target: { value: "follow-up" } });
    fireEvent.keyDown(screen.getByPlaceholderText("Type a message..."), { key: "Enter" });
    await waitFor(() => expect(streams).toHaveLength(1));
    await act(async () => streams[0].push("piece for A"));

    act(() => go("/chats/view/conv_b"));
    expect(await screen.findByText("Other")).toBeTruthy();
    await act(async () => {
      streams[0].push(" more");
      streams[0].end();
    });
    await waitFor(() => expect(shownMessages()).toHaveLength(2));
    expect(shownMessages().join(" ")).not.toMatch(/piece for A|follow-up/);
    expect((await getConversationById("conv_b"))?.messages.map((m) => m.content)).toEqual(["b question", "b answer"]);
  });

  it("an id that is not stored shows an empty conversation; sending creates it", async () => {
    openPage("conv_new");
    expect(await screen.findByText("No messages found")).toBeTruthy();
    expect(screen.getByText("0 messages in this conversation")).toBeTruthy();
    const send = screen.getByRole("button", { name: "Send message" });
    expect((send as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(screen.getByPlaceholderText("Type a message..."), { target: { value: "Hello there" } });
    fireEvent.click(send);
    await waitFor(() => expect(streams).toHaveLength(1));
    await act(async () => {
      streams[0].push("Hi!");
      streams[0].end();
    });
    expect(await screen.findByRole("heading", { level: 2, name: "Hello there" })).toBeTruthy();
    expect((await getConversationById("conv_new"))?.messages.map((m) => m.content)).toEqual(["Hello there", "Hi!"]);
  });
});
