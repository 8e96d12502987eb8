// The system-audio assistant's saves against the real SQL plug-in, while the dashboard works on
// the same conversation through its own connection.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render, waitFor } from "@testing-library/react";
import { AppProvider } from "@/settings/app-context";
import type { ProviderCatalogue } from "@/settings/provider-catalogue";
import type { AIRequestOptions } from "@/ai/request-engine";
import { deliverEvent } from "@/shell/bridge";
import { fedAnswerStream, type FedStream } from "@/tests/fed-answer-stream";
import { APP_NATIVE_COMMANDS } from "@/tests/app-native";
import { SQL_SERVER, startRealDatabase, type RealDatabase } from "@/tests/real-database";
import { CONVERSATION_CHANGED_EVENT } from "@/chat/conversation-changes";
import { CONVERSATION_DELETED_EVENT } from "@/chat/use-conversation-selection";
import { resetDatabaseHandle } from "@/chat/storage";
import { useSystemAudio, type SystemAudioResult } from "./use-system-audio";

const catalogue: ProviderCatalogue = {
  aiProviders: [{ id: "ai", curl: 'curl https://x -d \'{"q":"{{TEXT}}"}\'' }],
  sttProviders: [{ id: "stt", curl: "curl https://x -F file=@{{AUDIO}}" }],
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

const transcripts: string[] = [];
vi.mock("@/ai/stt", async (original) => ({
  ...(await original<typeof import("@/ai/stt")>()),
  fetchSTT: async () => transcripts.shift() ?? "",
}));

let db: RealDatabase;
let audio: SystemAudioResult;
function Probe() {
  audio = useSystemAudio();
  return null;
}

/** What the dashboard window reads of the database, through its own connection. */
async function storedContents(id: string): Promise<string[]> {
  const rows = (await db.command("dashboard", "select", {
    db: "sqlite:zorvek.db",
    query: "SELECT content FROM messages WHERE conversation_id = ? ORDER BY timestamp",
    values: [id],
  })) as { content: string }[];
  return rows.map((r) => r.content);
}

async function conversationIds(): Promise<string[]> {
  const rows = (await db.command("dashboard", "select", { db: "sqlite:zorvek.db", query: "SELECT id FROM conversations", values: [] })) as {
    id: string;
  }[];
  return rows.map((r) => r.id);
}

function dashboardExecute(query: string, values: unknown[]) {
  return db.command("dashboard", "execute", { db: "sqlite:zorvek.db", query, values });
}

/** An utterance transcribed as `text` and answered with `answer`. */
async function exchange(text: string, answer: string) {
  const before = streams.length;
  transcripts.push(text);
  await act(async () => deliverEvent("speech-detected", btoa("RIFF....WAVEfmt ")));
  await waitFor(() => expect(streams).toHaveLength(before + 1));
  await act(async () => {
    streams[before].push(answer);
    streams[before].end();
  });
}

describe.skipIf(!SQL_SERVER)("the system-audio assistant's saves", () => {
  beforeEach(async () => {
    streams.length = 0;
    transcripts.length = 0;
    localStorage.clear();
    localStorage.setItem("curl_selected_ai_provider", JSON.stringify({ provider: "ai", variables: {} }));
    localStorage.setItem("curl_selected_stt_provider", JSON.stringify({ provider: "stt", variables: {} }));
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    resetDatabaseHandle();
    db = await startRealDatabase("main", {
      ...APP_NATIVE_COMMANDS,
      check_system_audio_access: () => true,
      get_capture_status: () => false,
      start_system_audio_capture: () => null,
      stop_system_audio_capture: () => null,
      "plugin:event|emit": (args) => {
        deliverEvent(String(args.event), args.payload);
        return null;
      },
    });
    render(
      <AppProvider catalogue={catalogue}>
        <Probe />
      </AppProvider>,
    );
    await act(() => audio.startCapture());
  });
  afterEach(async () => {
    cleanup();
    await db.stop();
    vi.restoreAllMocks();
  });

  it("keeps the exchanges its conversation page adds meanwhile, shows them and sends them with the next question", async () => {
    const id = audio.conversation.id;
    await exchange("What is the capital of France?", "Paris.");
    await waitFor(async () => expect(await storedContents(id)).toEqual(["What is the capital of France?", "Paris."]));

    // The conversation page continues it in the dashboard, and says so.
    const t = Date.now() + 10;
    await dashboardExecute("INSERT INTO messages (id, conversation_id, role, content, timestamp) VALUES (?, ?, 'user', 'Asked on the page', ?)", [
      `msg_${t}_user`,
      id,
      t,
    ]);
    await dashboardExecute("INSERT INTO messages (id, conversation_id, role, content, timestamp) VALUES (?, ?, 'assistant', 'Page answer', ?)", [
      `msg_${t + 1}_assistant`,
      id,
      t + 1,
    ]);
    act(() => deliverEvent(CONVERSATION_CHANGED_EVENT, { id }));
    // Shown as the panel holds a conversation: newest exchange first, each as question and answer.
    await waitFor(() =>
      expect(audio.conversation.messages.map((m) => m.content)).toEqual(["Asked on the page", "Page answer", "What is the capital of France?", "Paris."]),
    );

    await exchange("And of Italy?", "Rome.");
    expect(streams[1].options.history?.map((h) => h.content)).toEqual(["What is the capital of France?", "Paris.", "Asked on the page", "Page answer"]);
    await waitFor(async () =>
      expect(await storedContents(id)).toEqual(["What is the capital of France?", "Paris.", "Asked on the page", "Page answer", "And of Italy?", "Rome."]),
    );
  });

  it("never brings back a conversation deleted in the dashboard, whether or not the deletion was heard yet", async () => {
    const first = audio.conversation.id;
    await exchange("One", "A1");
    await waitFor(async () => expect(await storedContents(first)).toEqual(["One", "A1"]));

    // Deleted while the next answer streams; the announcement has not arrived yet.
    transcripts.push("Two");
    await act(async () => deliverEvent("speech-detected", btoa("RIFF....WAVEfmt ")));
    await waitFor(() => expect(streams).toHaveLength(2));
    await dashboardExecute("DELETE FROM conversations WHERE id = ?", [first]);
    await act(async () => {
      streams[1].push("A2");
      streams[1].end();
    });
    await waitFor(() => expect(console.warn).toHaveBeenCalledWith(`Conversation ${first} was deleted; the exchange is not saved`));
    expect(await conversationIds()).toEqual([]);

    // The announcement comes: the assistant goes on in a new conversation.
    act(() => deliverEvent(CONVERSATION_DELETED_EVENT, { id: first }));
    await waitFor(() => expect(audio.conversation.id).not.toBe(first));
    const next = audio.conversation.id;
    expect(next).toMatch(/^sysaudio_conv_/);
    await exchange("Three", "A3");
    await waitFor(async () => expect(await conversationIds()).toEqual([next]));
    expect(await storedContents(next)).toEqual(["Three", "A3"]);
    expect(await storedContents(first)).toEqual([]);
  });
});
