import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { createRef, useRef, useState } from "react";
import type { Message } from "../records";
import { useDraft, type DraftState } from "../use-draft";
import { Input, type InputProps } from "./input";
import { Files } from "./files";
import { ENTRIES_PER_STEP } from "./message-entries";

vi.mock("@/settings/app-context", async (original) => ({
  ...(await original<typeof import("@/settings/app-context")>()),
  useApp: () => ({ screenContextOnSend: false }),
}));

afterEach(cleanup);

const conversation: Message[] = [
  { id: "m1", role: "user", content: "First question", timestamp: 1000 },
  { id: "m2", role: "assistant", content: "First answer", timestamp: 1001 },
  { id: "m3", role: "user", content: "Second question", timestamp: 2000 },
  { id: "m4", role: "assistant", content: "Second answer", timestamp: 2001 },
];

function props(overrides: Partial<InputProps> = {}): InputProps {
  return {
    isPopoverOpen: true,
    isLoading: false,
    reset: vi.fn(),
    input: "",
    setInput: vi.fn(),
    submit: vi.fn(async () => undefined),
    handleKeyPress: vi.fn(),
    handlePaste: vi.fn(),
    currentConversationId: "conv_1_a",
    conversationHistory: conversation,
    startNewConversation: vi.fn(),
    messageHistoryOpen: false,
    setMessageHistoryOpen: vi.fn(),
    error: null,
    response: "Second answer",
    question: "Second question",
    cancel: vi.fn(),
    scrollAreaRef: createRef<HTMLDivElement>(),
    inputRef: createRef<HTMLInputElement>(),
    keepEngaged: false,
    setKeepEngaged: vi.fn(),
    isHidden: false,
    ...overrides,
  };
}

const replyArea = () => screen.getByTestId("reply-area");

describe("ask panel", () => {
  it.each([
    [{ isLoading: true, keepEngaged: false }, "Cancel response", "cancel"],
    [{ isLoading: true, keepEngaged: true }, "Cancel response", "cancel"],
    [{ isLoading: false, keepEngaged: true }, "Start a new conversation", "startNewConversation"],
    [{ isLoading: false, keepEngaged: false }, "Clear response", "reset"],
  ] as const)("the close button with %o reads %s and calls %s", (state, label, action) => {
    const p = props(state);
    render(<Input {...p} />);
    fireEvent.click(screen.getByRole("button", { name: label }));
    expect(p[action]).toHaveBeenCalledTimes(1);
    if (action === "startNewConversation") expect(p.setKeepEngaged).toHaveBeenCalledWith(false);
  });

  it("in conversation mode lists the earlier messages newest first, and all of them while loading", () => {
    const { rerender } = render(<Input {...props({ keepEngaged: true })} />);
    const listed = () =>
      within(replyArea())
        .getAllByRole("listitem")
        .map((li) => li.textContent);
    expect(listed()).toEqual([expect.stringMatching(/^Zorvek.*First answer/), expect.stringMatching(/^You.*First question/)]);
    expect(within(replyArea()).getByText("Second question")).toBeTruthy();

    rerender(<Input {...props({ keepEngaged: true, isLoading: true, input: "Third question", question: "Third question", response: "" })} />);
    expect(listed()).toHaveLength(4);
    expect(within(replyArea()).getByText("Third question")).toBeTruthy();
    expect(within(replyArea()).getByRole("status").textContent).toContain("Generating response…");
  });

  it("lists the newest earlier messages of a long conversation first and not the thousands after them", () => {
    const long: Message[] = Array.from({ length: 2000 }, (_, i) => ({
      id: `m${i}`,
      role: i % 2 === 0 ? "user" : "assistant",
      content: `Message ${i}`,
      timestamp: 1000 + i,
    }));
    render(<Input {...props({ keepEngaged: true, conversationHistory: long, messageHistoryOpen: true })} />);
    const listed = within(replyArea())
      .getAllByRole("listitem")
      .map((li) => li.textContent);
    expect(listed).toHaveLength(ENTRIES_PER_STEP);
    expect(listed[0]).toContain("Message 1997");
    const dialog = screen.getByText("2000 messages in this conversation").closest("[data-slot=popover-content]") as HTMLElement;
    const popover = within(dialog)
      .getAllByRole("listitem")
      .map((li) => li.textContent);
    expect(popover).toHaveLength(ENTRIES_PER_STEP);
    expect(popover[0]).toContain("Message 1999");
  });

  it("sends only a draft that can be sent, and chips only fill the draft", () => {
    const cases: [Partial<InputProps>, boolean][] = [
      [{ input: "Why?" }, true],
      [{ input: "   " }, false],
      [{ input: "Why?", isHidden: true }, false],
      [{ input: "Why?", isLoading: true }, false],
    ];
    for (const [state, enabled] of cases) {
      render(<Input {...props(state)} />);
      expect((screen.getByRole("button", { name: "Send question" }) as HTMLButtonElement).disabled, JSON.stringify(state)).toBe(!enabled);
      cleanup();
    }

    const p = props();
    render(<Input {...p} />);
    fireEvent.click(screen.getByRole("button", { name: "Summarize" }));
    expect(p.setInput).toHaveBeenCalledWith("Summarize that in a few sentences.");
    expect(p.submit).not.toHaveBeenCalled();
    cleanup();
    render(<Input {...props({ input: "draft" })} />);
    expect((screen.getByRole("button", { name: "Next steps" }) as HTMLButtonElement).disabled).toBe(true);
  });

  describe("typed at full speed", () => {
    // The bar as the engine drives it: the draft in the bar's own state, sent with Enter or the
    // send button by reading that state; counts the bar's renders.
    function setUp() {
      const sent: string[] = [];
      let renders = 0;
      function Bar() {
        renders += 1;
        const [state, setState] = useState<DraftState>({ input: "", attachedFiles: [], isLoading: false, error: null });
        const latest = useRef(state);
        latest.current = state;
        const submit = async () => void sent.push(latest.current.input);
        const draft = useDraft(
          state,
          setState,
          () => void submit(),
          (event) => event.key === "Enter",
        );
        return <Input {...props({ input: state.input, setInput: draft.setInput, handleKeyPress: draft.handleKeyPress, submit })} />;
      }
      render(<Bar />);
      const field = screen.getByLabelText<HTMLInputElement>("Question");
      const type = (text: string) => [...text].forEach((_, i) => fireEvent.change(field, { target: { value: text.slice(0, i + 1) } }));
      const button = (name: string) => screen.getByRole<HTMLButtonElement>("button", { name });
      return { sent, field, type, button, renders: () => renders };
    }

    it.each([
      ["Enter", (field: HTMLElement) => fireEvent.keyDown(field, { key: "Enter" })],
      ["the send button", () => fireEvent.click(screen.getByRole("button", { name: "Send question" }))],
    ])("renders nothing of the bar per key, and %s at once sends the whole question", (_, send) => {
      const { sent, field, type, button, renders } = setUp();
      const before = renders();
      type("Why is the sky blue?");
      expect(renders()).toBe(before);
      expect(button("Send question").disabled).toBe(false);
      expect(button("Summarize").disabled).toBe(true);
      send(field);
      expect(sent).toEqual(["Why is the sky blue?"]);
    });

    it("offers the chips again as soon as the typed text is blank, and a chip fills the field", () => {
      const { field, type, button } = setUp();
      type("ab");
      fireEvent.change(field, { target: { value: " " } });
      expect(button("Summarize").disabled).toBe(false);
      expect(button("Send question").disabled).toBe(true);
      fireEvent.click(button("Summarize"));
      expect(field.value).toBe("Summarize that in a few sentences.");
      expect(button("Next steps").disabled).toBe(true);
    });
  });

  it("the conversation popover lists newest first without reordering the history", () => {
    const history = [...conversation];
    render(<Input {...props({ conversationHistory: history, messageHistoryOpen: true })} />);
    const dialog = screen.getByText("4 messages in this conversation").closest("[data-slot=popover-content]") as HTMLElement;
    const items = within(dialog)
      .getAllByRole("listitem")
      .map((li) => li.textContent);
    expect(items).toEqual([
      expect.stringContaining("Second answer"),
      expect.stringContaining("Second question"),
      expect.stringContaining("First answer"),
      expect.stringContaining("First question"),
    ]);
    expect(history.map((m) => m.id)).toEqual(["m1", "m2", "m3", "m4"]);
  });

  it("names the number of attached images", () => {
    const file = (id: string) => ({ id, name: `${id}.png`, type: "image/png", base64: "QQ==", size: 2 * 1024 * 1024 });
    const filesProps = { removeFile: vi.fn(), onRemoveAllFiles: vi.fn(), isLoading: false, isFilesPopoverOpen: false, setIsFilesPopoverOpen: vi.fn() };
    const { rerender, container } = render(<Files attachedFiles={[]} {...filesProps} />);
    expect(container.innerHTML).toBe("");
    rerender(<Files attachedFiles={[file("1")]} {...filesProps} />);
    expect(screen.getByRole("button", { name: "Review attached images" }).textContent).toBe("1 image");
    rerender(<Files attachedFiles={[file("1"), file("2")]} {...filesProps} isFilesPopoverOpen />);
    expect(screen.getByRole("button", { name: "Review attached images" }).textContent).toBe("2 images");
    expect(screen.getByText("Attached images (2/6)")).toBeTruthy();
    expect(screen.getAllByText("2.00 MB")).toHaveLength(2);
  });
});
