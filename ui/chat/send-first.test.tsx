// A question leaves for the provider before the view changes (a long previous answer takes a
// while to take down): the engines, the request engine and the HTTP plug-in's page side
// together, against a fake native side.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { FakeBridge } from "@/shell/fake-bridge";
import { installAppNative } from "@/tests/app-native";
import { stubResizeObserver } from "@/tests/jsdom-layout";
import { AppProvider } from "@/settings/app-context";
import type { ProviderCatalogue } from "@/settings/provider-catalogue";
import { Input } from "./ask-panel/input";
import { useCompletion } from "./use-completion";
import { useChatCompletion } from "./use-chat-completion";
import { useState } from "react";
import type { Conversation } from "./records";

const PROVIDER = {
  id: "sse",
  curl: `curl https://provider.example/v1 -d '{"messages":[{"role":"user","content":"{{TEXT}}"}]}'`,
  streaming: true,
  responseContentPath: "choices[0].message.content",
};
const catalogue: ProviderCatalogue = {
  aiProviders: [PROVIDER],
  sttProviders: [],
  readCustomProviders: () => [],
  extractVariables: () => [],
};
vi.mock("./storage", () => ({ getConversationById: async () => null }));
vi.mock("./exchange-store", () => ({ appendExchange: async () => "created", readStoredConversation: async () => null }));

const FIRST_ANSWER = "The first answer, long enough to take a while to render.";
const b64 = (text: string) => Buffer.from(text, "utf8").toString("base64");
const sse = (text: string) => `data: ${JSON.stringify({ choices: [{ delta: { content: text } }] })}\n\ndata: [DONE]\n\n`;

beforeAll(stubResizeObserver);

let bridge: FakeBridge;
/** The view as it was when the question was sent, and as it was at each request. */
let viewAtEnter = "";
let viewUnchangedAtSend: boolean[];

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem("curl_selected_ai_provider", JSON.stringify({ provider: "sse", variables: {} }));
  localStorage.setItem("screen_context_on_send", "false");
  viewUnchangedAtSend = [];
  let answers = 0;
  const read = new Set<number>();
  bridge = installAppNative({
    "plugin:http|fetch": () => {
      viewUnchangedAtSend.push(document.body.innerHTML === viewAtEnter);
      return ++answers;
    },
    "plugin:http|fetch_send": () => ({
      status: 200,
      statusText: "OK",
      url: "https://provider.example/v1",
      headers: [["Content-Type", "text/event-stream"]],
    }),
    "plugin:http|fetch_read_body": ({ rid }) => {
      const first = !read.has(rid as number);
      read.add(rid as number);
      return { data: first ? b64(sse(rid === 1 ? FIRST_ANSWER : "Second.")) : "", done: !first };
    },
    "plugin:http|fetch_cancel": () => null,
  });
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(() => {
  cleanup();
  bridge.restore();
  vi.restoreAllMocks();
});

function Bar() {
  const engine = useCompletion();
  return <Input {...engine} isHidden={false} />;
}

function ConversationPage() {
  const [conversation, setConversation] = useState<Conversation | null>(null);
  const chat = useChatCompletion("conv_1_a", conversation, setConversation);
  return (
    <div>
      {conversation?.messages.map((m) => (
        <p key={m.id}>{m.content}</p>
      ))}
      <textarea aria-label="Message" value={chat.input} onChange={(e) => chat.setInput(e.target.value)} onKeyDown={chat.handleKeyPress} />
    </div>
  );
}

function ask(field: HTMLElement, question: string) {
  fireEvent.change(field, { target: { value: question } });
  viewAtEnter = document.body.innerHTML;
  fireEvent.keyDown(field, { key: "Enter" });
}

describe("the next question", () => {
  it.each([
    ["the bar", Bar, "Question"],
    ["the conversation page", ConversationPage, "Message"],
  ])("leaves %s before the view shows it", async (_, View, label) => {
    render(
      <AppProvider catalogue={catalogue}>
        <View />
      </AppProvider>,
    );
    const field = () => screen.getByRole("textbox", { name: label });
    ask(field(), "First?");
    await waitFor(() => expect(document.body.textContent).toContain(FIRST_ANSWER));
    await waitFor(() => expect((field() as HTMLInputElement).disabled).toBe(false));
    ask(field(), "Second?");
    await waitFor(() => expect(document.body.textContent).toContain("Second."));
    expect(viewUnchangedAtSend).toEqual([true, true]);
  });
});
