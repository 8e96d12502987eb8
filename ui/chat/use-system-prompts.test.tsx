// Choosing a system prompt from the library, against the real SQL plug-in.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render, waitFor } from "@testing-library/react";
import { AppProvider, useApp } from "@/settings/app-context";
import { APP_NATIVE_COMMANDS } from "@/tests/app-native";
import { SQL_SERVER, startRealDatabase, type RealDatabase } from "@/tests/real-database";
import { DEFAULT_SYSTEM_PROMPT } from "@/settings/defaults";
import { resetDatabaseHandle } from "./storage";
import { createSystemPrompt } from "./system-prompts";
import { useSystemPrompts } from "./use-system-prompts";
import { EMPTY_CATALOGUE } from "@/tests/catalogues";

let db: RealDatabase;
let hook: ReturnType<typeof useSystemPrompts>;
let windowPrompt: string;

function Probe() {
  hook = useSystemPrompts();
  windowPrompt = useApp().systemPrompt;
  return null;
}

async function mount() {
  render(
    <AppProvider catalogue={EMPTY_CATALOGUE}>
      <Probe />
    </AppProvider>,
  );
  await waitFor(() => expect(hook.isLoading).toBe(false));
}

describe.skipIf(!SQL_SERVER)("useSystemPrompts", () => {
  beforeEach(async () => {
    localStorage.clear();
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    resetDatabaseHandle();
    db = await startRealDatabase("dashboard", APP_NATIVE_COMMANDS);
  });
  afterEach(async () => {
    cleanup();
    await db.stop();
    vi.restoreAllMocks();
  });

  it("choosing a prompt makes its text the active one and replaces a hosted choice", async () => {
    localStorage.setItem("selected_drobel_prompt", JSON.stringify({ title: "t", prompt: "p" }));
    await mount();
    const tutor = await act(() => hook.createPrompt({ name: "Tutor", prompt: "Explain slowly." }));
    act(() => hook.handleSelectPrompt(tutor.id));
    expect(windowPrompt).toBe("Explain slowly.");
    expect(localStorage.getItem("system_prompt")).toBe("Explain slowly.");
    expect(localStorage.getItem("selected_system_prompt_id")).toBe(String(tutor.id));
    expect(localStorage.getItem("selected_drobel_prompt")).toBeNull();
  });

  it("saving the chosen prompt's text makes it the active text everywhere; other edits change nothing", async () => {
    const other = await createSystemPrompt({ name: "Other", prompt: "Other text." });
    const tutor = await createSystemPrompt({ name: "Tutor", prompt: "Explain slowly." });
    await mount();
    act(() => hook.handleSelectPrompt(tutor.id));

    await act(() => hook.updatePrompt(tutor.id, { prompt: "Explain very slowly." }));
    await waitFor(() => expect(localStorage.getItem("system_prompt")).toBe("Explain very slowly."));
    expect(windowPrompt).toBe("Explain very slowly.");
    expect(localStorage.getItem("selected_system_prompt_id")).toBe(String(tutor.id));

    await act(() => hook.updatePrompt(other.id, { prompt: "Changed, not chosen." }));
    await act(() => hook.updatePrompt(tutor.id, { name: "Patient tutor" }));
    expect(hook.prompts.map((p) => p.name)).toContain("Patient tutor");
    expect(localStorage.getItem("system_prompt")).toBe("Explain very slowly.");
    expect(windowPrompt).toBe("Explain very slowly.");
  });

  it("a chosen prompt whose text was edited without being stored becomes the active text at the next start", async () => {
    const tutor = await createSystemPrompt({ name: "Tutor", prompt: "Edited text." });
    localStorage.setItem("system_prompt", "Text before the edit.");
    localStorage.setItem("selected_system_prompt_id", String(tutor.id));
    await mount();
    await waitFor(() => expect(localStorage.getItem("system_prompt")).toBe("Edited text."));
    expect(windowPrompt).toBe("Edited text.");
  });

  it("a deleted chosen prompt is no longer chosen; its text goes on while others remain", async () => {
    const kept = await createSystemPrompt({ name: "Kept", prompt: "Kept text." });
    const chosen = await createSystemPrompt({ name: "Chosen", prompt: "Chosen text." });
    localStorage.setItem("system_prompt", "Chosen text.");
    localStorage.setItem("selected_system_prompt_id", String(chosen.id));
    await mount();
    expect(hook.selectedPromptId).toBe(chosen.id);

    await act(() => hook.deletePrompt(chosen.id));
    await waitFor(() => expect(hook.selectedPromptId).toBeNull());
    expect(hook.prompts.map((p) => p.id)).toEqual([kept.id]);
    expect(localStorage.getItem("selected_system_prompt_id")).toBeNull();
    expect(localStorage.getItem("system_prompt")).toBe("Chosen text.");
    expect(windowPrompt).toBe("Chosen text.");
  });

  it("with no active text left, a stale choice falls back to the default prompt", async () => {
    await createSystemPrompt({ name: "Other", prompt: "Other text." });
    localStorage.setItem("selected_system_prompt_id", "999");
    await mount();
    await waitFor(() => expect(hook.selectedPromptId).toBeNull());
    expect(localStorage.getItem("system_prompt")).toBe(DEFAULT_SYSTEM_PROMPT);
    expect(windowPrompt).toBe(DEFAULT_SYSTEM_PROMPT);
  });

  it("a failing change keeps its text for the page and is passed on", async () => {
    await mount();
    await act(async () => {
      await expect(hook.createPrompt({ name: "", prompt: "x" })).rejects.toThrow("System prompt name cannot be empty");
    });
    expect(hook.error).toBe("System prompt name cannot be empty");
    act(() => hook.clearError());
    expect(hook.error).toBeNull();
  });
});
