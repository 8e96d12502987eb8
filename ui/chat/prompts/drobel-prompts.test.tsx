// The hosted prompt gallery against a fake native side.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { AppProvider, useApp } from "@/settings/app-context";
import { installAppNative } from "@/tests/app-native";
import type { FakeBridge } from "@/shell/fake-bridge";
import type { Model } from "@/ai/hosted-models";
import { DrobelPrompts } from "./drobel-prompts";
import type { DrobelPrompt } from "./prompt-choice";
import { EMPTY_CATALOGUE } from "@/tests/catalogues";
import { hostedSetting } from "@/settings/hosted";

const TUTOR: DrobelPrompt = { title: "Tutor", prompt: "Teach step by step.", modelId: "vision-1", modelName: "Vision" };
const CRITIC: DrobelPrompt = { title: "Critic", prompt: "Find faults.", modelId: "words", modelName: "Words" };
const ORPHAN: DrobelPrompt = { title: "Orphan", prompt: "No model for me.", modelId: "gone", modelName: "Gone" };
const VISION: Model = { provider: "p", name: "Vision", id: "v", model: "vision-1", description: "", modality: "text+image", isAvailable: true };
const WORDS: Model = { provider: "p", name: "Words", id: "words", model: "words-2", description: "", modality: "text", isAvailable: true };

let bridge: FakeBridge;
let app: ReturnType<typeof useApp>;

function Probe() {
  app = useApp();
  return null;
}

function mount(storedPromptId: number | null = null, onChosen = () => {}) {
  const view = (id: number | null) => (
    <MemoryRouter>
      <AppProvider catalogue={EMPTY_CATALOGUE}>
        <Probe />
        <DrobelPrompts storedPromptId={id} onChosen={onChosen} />
      </AppProvider>
    </MemoryRouter>
  );
  const { rerender } = render(view(storedPromptId));
  return (id: number | null) => rerender(view(id));
}

const saved = () => bridge.calls.filter((c) => c.cmd === "secure_storage_save").map((c) => c.args);
const chosenTitles = () => screen.queryAllByRole("button", { pressed: true }).map((card) => card.querySelector("[data-slot=card-title]")?.textContent);

beforeEach(() => {
  localStorage.clear();
  bridge = installAppNative({
    fetch_prompts: () => ({ prompts: [TUTOR, CRITIC, ORPHAN], total: 3, last_updated: new Date(Date.now() - 3 * 86_400_000).toISOString() }),
    fetch_models: () => [VISION, WORDS],
    secure_storage_save: () => null,
  });
});
afterEach(() => {
  cleanup();
  bridge.restore();
  vi.restoreAllMocks();
});

describe("the gallery's states", () => {
  it("loading, then the cards with the last update in words", async () => {
    let answer!: (value: unknown) => void;
    bridge.handle("fetch_prompts", () => new Promise((resolve) => (answer = resolve)));
    mount();
    expect(await screen.findByText("Loading prompts...")).toBeTruthy();
    expect(screen.getByText("Pre-configured prompts with optimal model selection")).toBeTruthy();
    await act(async () => answer({ prompts: [TUTOR], total: 1, last_updated: new Date(Date.now() - 3 * 86_400_000).toISOString() }));
    expect(await screen.findByText("Teach step by step.")).toBeTruthy();
    expect(screen.getByText("Last updated: 3 days ago")).toBeTruthy();
    expect(screen.queryByText("Loading prompts...")).toBeNull();
  });

  it.each([
    [
      "a rejection's text is shown unchanged",
      () => Promise.reject("Failed to make prompts request: Could not connect"),
      "Failed to make prompts request: Could not connect",
    ],
    ["a rejection that is not text has a fixed message", () => Promise.reject(new Error("boom")), "Couldn’t load prompts from the hosted API"],
  ])("%s", async (_name, handler, text) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    bridge.handle("fetch_prompts", handler);
    mount();
    expect((await screen.findByRole("alert")).textContent).toBe(text);
    expect(screen.getByText("Hosted prompts")).toBeTruthy();
    expect(console.error).toHaveBeenCalledWith("Failed to fetch Drobel prompts:", expect.anything());
  });

  it("started without the service's address: nothing while the switch is off, the plain text once it is on", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const notSet = "APP_ENDPOINT environment variable not set. Set it in the environment Zorvek is started from, then start Zorvek again.";
    bridge.handle("fetch_prompts", () => Promise.reject(notSet));
    mount();
    await waitFor(() => expect(bridge.calls.some((c) => c.cmd === "fetch_prompts")).toBe(true));
    await waitFor(() => expect(screen.queryByText("Loading prompts...")).toBeNull());
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.queryByText("Hosted prompts")).toBeNull();
    act(() => hostedSetting.write(true));
    expect((await screen.findByRole("alert")).textContent).toBe(notSet);
  });

  it("no prompts shows nothing; a reply without a date shows no last update", async () => {
    bridge.handle("fetch_prompts", () => ({ prompts: [], total: 0, last_updated: null }));
    const { container } = render(
      <MemoryRouter>
        <AppProvider catalogue={EMPTY_CATALOGUE}>
          <DrobelPrompts storedPromptId={null} onChosen={() => {}} />
        </AppProvider>
      </MemoryRouter>,
    );
    await waitFor(() => expect(bridge.calls.some((c) => c.cmd === "fetch_prompts")).toBe(true));
    await waitFor(() => expect(screen.queryByText("Loading prompts...")).toBeNull());
    expect(container.textContent).toBe("");
    cleanup();
    bridge.handle("fetch_prompts", () => ({ prompts: [TUTOR], total: 1, last_updated: null }));
    mount();
    await screen.findByText("Tutor");
    expect(screen.queryByText(/Last updated/)).toBeNull();
  });
});

describe("choosing a hosted prompt", () => {
  it.each([
    ["by model identifier, switch on: the model is stored and image support follows", "true", TUTOR, VISION, true],
    ["by entry id, switch on", "true", CRITIC, WORDS, false],
    ["switch off: the model is stored, image support is left alone", "false", CRITIC, WORDS, true],
    ["no listed model: the hosted model stays as it was", "true", ORPHAN, null, true],
  ])("%s", async (_name, switchState, prompt, model, images) => {
    localStorage.setItem("drobel_api_enabled", switchState);
    localStorage.setItem("selected_system_prompt_id", "7");
    const onChosen = vi.fn();
    mount(null, onChosen);
    await screen.findByText(prompt.title);
    await waitFor(() => expect(bridge.calls.some((c) => c.cmd === "fetch_models")).toBe(true));
    // Image support as the start-up check left it, then set to a known value.
    await waitFor(() => expect(localStorage.getItem("supports_images")).not.toBeNull());
    act(() => app.setSupportsImages(true));
    fireEvent.click(screen.getByText(prompt.title));
    await waitFor(() => expect(chosenTitles()).toEqual([prompt.title]));
    expect(app.systemPrompt).toBe(prompt.prompt);
    expect(onChosen).toHaveBeenCalled();
    expect(localStorage.getItem("system_prompt")).toBe(prompt.prompt);
    expect(localStorage.getItem("selected_system_prompt_id")).toBeNull();
    expect(JSON.parse(localStorage.getItem("selected_drobel_prompt")!)).toEqual(prompt);
    if (model) await waitFor(() => expect(saved()).toEqual([{ items: [{ key: "selected_drobel_model", value: JSON.stringify(model) }] }]));
    else expect(saved()).toEqual([]);
    expect(app.supportsImages).toBe(images);
  });

  it("a stored prompt chosen here or in another window removes the check mark", async () => {
    localStorage.setItem("selected_drobel_prompt", JSON.stringify(CRITIC));
    const rerender = mount();
    await screen.findByText("Critic");
    expect(chosenTitles()).toEqual(["Critic"]);
    rerender(4);
    expect(chosenTitles()).toEqual([]);

    rerender(null);
    fireEvent.click(screen.getByText("Tutor"));
    await waitFor(() => expect(chosenTitles()).toEqual(["Tutor"]));
    act(() => {
      window.dispatchEvent(new StorageEvent("storage", { key: "selected_system_prompt_id", newValue: "9" }));
    });
    expect(chosenTitles()).toEqual([]);
  });

  it("a stored prompt already chosen at start hides the stored hosted choice", async () => {
    localStorage.setItem("selected_drobel_prompt", JSON.stringify(CRITIC));
    localStorage.setItem("selected_system_prompt_id", "3");
    mount();
    await screen.findByText("Critic");
    expect(chosenTitles()).toEqual([]);
  });
});
