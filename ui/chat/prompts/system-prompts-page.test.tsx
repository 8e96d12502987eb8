// The system-prompt page against the real SQL plug-in, with the hosted commands faked.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { AppProvider } from "@/settings/app-context";
import { APP_NATIVE_COMMANDS } from "@/tests/app-native";
import { SQL_SERVER, startRealDatabase, type RealDatabase } from "@/tests/real-database";
import type { FakeHandler } from "@/shell/fake-bridge";
import { resetDatabaseHandle } from "../storage";
import { createSystemPrompt } from "../system-prompts";
import { canSave } from "./create-edit-dialog";
import { SystemPrompts } from "./system-prompts-page";
import { visiblePrompts } from "./visible-prompts";
import { stubResizeObserver } from "@/tests/jsdom-layout";
import { EMPTY_CATALOGUE } from "@/tests/catalogues";

describe("what the page shows and saves", () => {
  const row = (id: number, name: string, prompt: string) => ({ id, name, prompt, created_at: "", updated_at: "" });
  // The storage lists newest first.
  const stored = [row(3, "Writer", "Write poems."), row(2, "Critic", "Review code with care."), row(1, "Tutor", "Teach maths.")];

  it.each([
    ["no search: every prompt, oldest first", "", ["Tutor", "Critic", "Writer"]],
    ["a word of the text, ignoring case", "review", ["Critic"]],
    ["a piece of a name", "TOR", ["Tutor"]],
    ["nothing matches", "xyz", []],
  ])("%s", (_name, search, names) => {
    expect(visiblePrompts(stored, search).map((p) => p.name)).toEqual(names);
  });

  it.each([
    [{ name: "Tutor", prompt: "Teach." }, true],
    [{ name: "   ", prompt: "Teach." }, false],
    [{ name: "Tutor", prompt: " \n\t" }, false],
    [{ name: "", prompt: "" }, false],
  ])("saving %o is allowed: %s", (form, allowed) => {
    expect(canSave(form)).toBe(allowed);
  });
});

let db: RealDatabase;
let generate: FakeHandler;

function mount() {
  render(
    <MemoryRouter>
      <AppProvider catalogue={EMPTY_CATALOGUE}>
        <SystemPrompts />
      </AppProvider>
    </MemoryRouter>,
  );
}

const cards = () => screen.queryAllByTestId("system-prompt-card");
const cardNames = () => cards().map((c) => c.querySelector("[data-slot=card-title]")?.textContent);
const card = (name: string) => cards().find((c) => c.querySelector("[data-slot=card-title]")?.textContent === name)!;
const dialog = () => screen.getByRole("dialog");
const nameField = () => screen.getByLabelText("Name") as HTMLInputElement;
const textField = () => screen.getByLabelText("System Prompt") as HTMLTextAreaElement;

function openMenu(name: string, item: "Edit" | "Delete") {
  const trigger = within(card(name)).getByRole("button", { name: `Actions for ${name}` });
  fireEvent.keyDown(trigger, { key: "Enter" });
  fireEvent.click(screen.getByRole("menuitem", { name: item }));
}

beforeAll(stubResizeObserver);

describe.skipIf(!SQL_SERVER)("SystemPrompts", () => {
  beforeEach(async () => {
    localStorage.clear();
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    resetDatabaseHandle();
    generate = () => ({ prompt_name: "Reviewer", system_prompt: "You review code." });
    db = await startRealDatabase("dashboard", {
      ...APP_NATIVE_COMMANDS,
      fetch_prompts: () => ({ prompts: [], total: 0, last_updated: null }),
      fetch_models: () => [],
      create_system_prompt: (args) => generate(args),
    });
  });
  afterEach(async () => {
    cleanup();
    await db.stop();
    vi.restoreAllMocks();
  });

  it("a prompt generated from a description fills the form, is created and becomes the active one", async () => {
    const asked: unknown[] = [];
    generate = (args) => (asked.push(args), { prompt_name: "Reviewer", system_prompt: "You review code." });
    mount();
    expect(await screen.findByText("No prompts found")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Create New" }));
    const create = within(dialog()).getByRole("button", { name: "Create" });
    expect(create.hasAttribute("disabled")).toBe(true);

    fireEvent.click(within(dialog()).getByRole("button", { name: "Generate with AI" }));
    const description = await screen.findByLabelText("Description");
    fireEvent.change(description, { target: { value: "  a code reviewer  " } });
    fireEvent.click(screen.getByRole("button", { name: "Generate" }));
    await waitFor(() => expect(nameField().value).toBe("Reviewer"));
    expect(textField().value).toBe("You review code.");
    expect(screen.queryByLabelText("Description")).toBeNull();
    expect(asked).toEqual([{ userPrompt: "a code reviewer" }]);

    fireEvent.click(create);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(cardNames()).toEqual(["Reviewer"]);
    expect(card("Reviewer").getAttribute("aria-pressed")).toBe("true");
    expect(localStorage.getItem("system_prompt")).toBe("You review code.");
  });

  it.each([
    ["a blank description cannot be sent", "   ", null, null, 0],
    [
      "a refused generation has a fixed message",
      "a tutor",
      () => Promise.reject("Server error (500 Internal Server Error): x"),
      "Failed to generate prompt",
      1,
    ],
    ["a reply without a name leaves the form alone", "a tutor", () => ({ prompt_name: "", system_prompt: "You teach." }), null, 1],
  ])("%s", async (_name, text, handler, message, calls) => {
    const sent: unknown[] = [];
    generate = (args) => (sent.push(args), handler?.());
    mount();
    await screen.findByText("No prompts found");
    fireEvent.click(screen.getByRole("button", { name: "Create New" }));
    fireEvent.change(nameField(), { target: { value: "Mine" } });
    fireEvent.click(within(dialog()).getByRole("button", { name: "Generate with AI" }));
    fireEvent.change(await screen.findByLabelText("Description"), { target: { value: text } });
    fireEvent.click(screen.getByRole("button", { name: "Generate" }));
    await waitFor(() => expect(sent).toHaveLength(calls));
    if (calls) expect(sent[0]).toEqual({ userPrompt: text.trim() });
    if (message) expect((await screen.findByText(message)).getAttribute("role")).toBe("alert");
    await waitFor(() => expect(screen.getByRole("button", { name: "Generate" }).textContent).toBe("Generate"));
    expect(screen.getByRole("button", { name: "Generate" }).hasAttribute("disabled")).toBe(calls === 0);
    expect(nameField().value).toBe("Mine");
    expect(textField().value).toBe("");
    expect(screen.getByLabelText("Description")).toBeTruthy();
  });

  it("a long library costs a key typed anywhere in the page nothing per prompt, and a menu opened by key still starts at its first item and gives the focus back", async () => {
    await db.command("dashboard", "execute", {
      db: "sqlite:zorvek.db",
      query:
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) INSERT INTO system_prompts (name, prompt) SELECT 'Stored ' || i, 'Text ' || i FROM n",
      values: [],
    });
    mount();
    await waitFor(() => expect(cards()).toHaveLength(60));
    // A menu mounted per card listens to every key and adds listeners at each: thousands of cards
    // made each key in the page (and in the bar, in the same web process) take seconds.
    const added = vi.spyOn(document, "addEventListener");
    const search = screen.getByLabelText("Search system prompts");
    for (const key of ["a", "b", "Enter"]) fireEvent.keyDown(search, { key });
    expect(added).not.toHaveBeenCalled();

    fireEvent.keyDown(within(card("Stored 7")).getByRole("button", { name: "Actions for Stored 7" }), { key: "Enter" });
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("menuitem", { name: "Edit" })));
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    await waitFor(() => expect(screen.queryByRole("menu")).toBeNull());
    expect(document.activeElement).toBe(within(card("Stored 7")).getByRole("button", { name: "Actions for Stored 7" }));
  });

  it("search, order, edit, a refused update and delete", async () => {
    await createSystemPrompt({ name: "Tutor", prompt: "Teach maths." });
    await createSystemPrompt({ name: "Critic", prompt: "Review code with care." });
    mount();
    await waitFor(() => expect(cardNames()).toEqual(["Tutor", "Critic"]));
    // A key renders the field alone: the cards follow once the keys pause.
    const search = screen.getByLabelText<HTMLInputElement>("Search system prompts");
    fireEvent.change(search, { target: { value: "review" } });
    expect(search.value).toBe("review");
    expect(cardNames()).toEqual(["Tutor", "Critic"]);
    await waitFor(() => expect(cardNames()).toEqual(["Critic"]));
    fireEvent.change(search, { target: { value: "" } });
    await waitFor(() => expect(cardNames()).toEqual(["Tutor", "Critic"]));

    // The menu edits without choosing.
    openMenu("Critic", "Edit");
    expect(card("Critic").getAttribute("aria-pressed")).toBe("false");
    expect(within(dialog()).getByText("Edit System Prompt")).toBeTruthy();
    expect(nameField().value).toBe("Critic");
    fireEvent.change(textField(), { target: { value: "Review code harshly." } });
    db.failNextExecute("UPDATE", "database is locked");
    fireEvent.click(within(dialog()).getByRole("button", { name: "Update" }));
    expect((await screen.findByRole("alert", { hidden: true })).textContent).toBe("Failed to update system prompt");
    expect(textField().value).toBe("Review code harshly.");
    fireEvent.click(within(dialog()).getByRole("button", { name: "Update" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(await screen.findByText("Review code harshly.")).toBeTruthy();

    openMenu("Tutor", "Delete");
    expect(within(dialog()).getByText('Are you sure you want to delete "Tutor"?')).toBeTruthy();
    expect(within(dialog()).queryByRole("button", { name: "Close" })).toBeNull();
    fireEvent.click(within(dialog()).getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(cardNames()).toEqual(["Critic"]);

    fireEvent.click(card("Critic"));
    expect(card("Critic").getAttribute("aria-pressed")).toBe("true");
    expect(localStorage.getItem("system_prompt")).toBe("Review code harshly.");
  });
});
