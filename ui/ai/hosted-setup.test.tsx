// The home page's hosted-service section against a fake native side.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { AppProvider, useApp } from "@/settings/app-context";
import { installAppNative } from "@/tests/app-native";
import type { FakeBridge } from "@/shell/fake-bridge";
import { DrobelApiSetup } from "./hosted-setup";
import type { Model } from "./hosted-models";
import { stubResizeObserver } from "@/tests/jsdom-layout";
import { EMPTY_CATALOGUE } from "@/tests/catalogues";

const VISION: Model = {
  provider: "openai",
  name: "Vision",
  id: "v",
  model: "vision-1",
  description: "Sees pictures",
  modality: "text+image",
  isAvailable: true,
};
const WORDS: Model = { provider: "anthropic", name: "Words", id: "w", model: "words-1", description: "Reads text", modality: "text", isAvailable: true };
const RETIRED: Model = { provider: "openai", name: "Retired", id: "r", model: "retired-1", description: "Gone", modality: "text", isAvailable: false };

let bridge: FakeBridge;
let app: ReturnType<typeof useApp>;

function Probe() {
  app = useApp();
  return null;
}

function mount() {
  render(
    <AppProvider catalogue={EMPTY_CATALOGUE}>
      <Probe />
      <DrobelApiSetup />
    </AppProvider>,
  );
}

const saved = () => bridge.calls.filter((c) => c.cmd === "secure_storage_save").map((c) => c.args);

async function openPicker() {
  const button = await screen.findByRole("combobox", { name: "Hosted model" });
  await waitFor(() => expect(button.hasAttribute("disabled")).toBe(false));
  fireEvent.click(button);
  return screen.findByPlaceholderText("Select model...");
}

beforeAll(() => {
  stubResizeObserver();
  Element.prototype.scrollIntoView ??= () => {};
});

beforeEach(() => {
  localStorage.clear();
  bridge = installAppNative({ fetch_models: () => [VISION, RETIRED, WORDS], secure_storage_save: () => null });
});
afterEach(() => {
  cleanup();
  bridge.restore();
  vi.restoreAllMocks();
});

describe("DrobelApiSetup", () => {
  it("groups the list by provider, filters it, and an unavailable model cannot be chosen", async () => {
    mount();
    expect(await screen.findByText("3 hosted models")).toBeTruthy();
    expect(screen.getByText("Browse hosted models from Openai and Anthropic.")).toBeTruthy();
    const filter = await openPicker();
    const groups = () => [...document.querySelectorAll("[cmdk-group-heading]")].map((h) => h.textContent);
    expect(groups()).toEqual(["openai", "anthropic"]);
    expect(screen.getByRole("option", { name: /Retired/ }).getAttribute("aria-disabled")).toBe("true");
    expect(screen.getByText("Not Available")).toBeTruthy();

    fireEvent.change(filter, { target: { value: "read" } });
    expect(groups()).toEqual(["anthropic"]);
    fireEvent.change(filter, { target: { value: "nothing like it" } });
    expect(screen.getByText("No models found. Please try again later.")).toBeTruthy();

    fireEvent.change(filter, { target: { value: "" } });
    fireEvent.click(screen.getByRole("option", { name: /Retired/ }));
    expect(saved()).toEqual([]);
  });

  it.each([
    ["on: image support follows the chosen model at once", "true", WORDS, false],
    ["on, an image model", "true", VISION, true],
    ["off: image support is left alone", "false", WORDS, true],
  ])("with the switch %s", async (_name, switchState, chosen, images) => {
    localStorage.setItem("drobel_api_enabled", switchState);
    localStorage.setItem("supports_images", "true");
    mount();
    // The context's own check at start-up (switch on, no stored model) settles first.
    if (switchState === "true") await waitFor(() => expect(app.supportsImages).toBe(false));
    act(() => app.setSupportsImages(true));
    await openPicker();
    fireEvent.click(screen.getByRole("option", { name: new RegExp(chosen.name) }));
    await waitFor(() => expect(saved()).toHaveLength(1));
    expect(saved()[0]).toEqual({ items: [{ key: "selected_drobel_model", value: JSON.stringify(chosen) }] });
    expect(app.supportsImages).toBe(images);
    expect(screen.getByRole("combobox", { name: "Hosted model" }).textContent).toContain(chosen.name);
    expect(screen.queryByPlaceholderText("Select model...")).toBeNull();
    const note = chosen.modality.includes("image") ? /accepts both text and images/ : /ONLY accepts text input/;
    expect(screen.getByText(note)).toBeTruthy();
  });

  it("shows the stored model; reopening the picker starts with an empty filter", async () => {
    bridge.handle("secure_storage_get", () => ({ service_key: "k", instance_id: "i", selected_drobel_model: JSON.stringify(WORDS) }));
    mount();
    const button = await screen.findByRole("combobox", { name: "Hosted model" });
    await waitFor(() => expect(button.textContent).toContain("Words"));
    const filter = await openPicker();
    fireEvent.change(filter, { target: { value: "vis" } });
    fireEvent.keyDown(filter, { key: "Escape" });
    await waitFor(() => expect(screen.queryByPlaceholderText("Select model...")).toBeNull());
    expect(((await openPicker()) as HTMLInputElement).value).toBe("");
  });

  it("a failed list leaves an empty picker and says nothing else; a failed save says so", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    bridge.handle("fetch_models", () => Promise.reject("Failed to make models request: refused"));
    bridge.handle("secure_storage_get", () => ({ service_key: null, instance_id: null, selected_drobel_model: "{broken" }));
    mount();
    expect(await screen.findByText("0 hosted models")).toBeTruthy();
    expect(screen.getByText("Browse the models available through the hosted API.")).toBeTruthy();
    expect(screen.getByRole("combobox", { name: "Hosted model" }).textContent).toContain("Select pro models");
    expect(error).toHaveBeenCalledWith("Failed to fetch models:", "Failed to make models request: refused");
    expect(error.mock.calls.some(([line]) => line === "Failed to parse stored model:")).toBe(true);
    expect(screen.queryByRole("alert")).toBeNull();

    cleanup();
    bridge.handle("fetch_models", () => [WORDS]);
    bridge.handle("secure_storage_save", () => Promise.reject("disk full"));
    mount();
    await openPicker();
    fireEvent.click(screen.getByRole("option", { name: /Words/ }));
    expect((await screen.findByRole("alert")).textContent).toBe("Failed to save model selection.");
  });

  const notSet = (name: string) => `${name} environment variable not set. Set it in the environment Zorvek is started from, then start Zorvek again.`;

  it.each(["APP_ENDPOINT", "API_ACCESS_KEY"])(
    "started without %s: no count and no error while the switch is off; turned on, it says what to set and where",
    async (name) => {
      vi.spyOn(console, "error").mockImplementation(() => {});
      bridge.handle("fetch_models", () => Promise.reject(notSet(name)));
      bridge.handle("secure_storage_get", () => ({ service_key: "k", instance_id: "i", selected_drobel_model: null }));
      mount();
      expect(await screen.findByText("Hosted service not set up")).toBeTruthy();
      expect(screen.getByText(`Zorvek was started without ${name}, so there are no hosted models to list.`)).toBeTruthy();
      expect(screen.queryByText(/hosted models?$/)).toBeNull();
      expect(screen.queryByRole("alert")).toBeNull();

      const toggle = screen.getByRole("switch", { name: "Hosted API" });
      fireEvent.click(toggle);
      const help = await screen.findByRole("alert");
      expect(help.textContent).toContain("The hosted service is not set up: questions and transcriptions fail until it is.");
      expect(help.textContent).toMatch(
        /Set APP_ENDPOINT \(the service's address\) and API_ACCESS_KEY \(its access token\) in the environment Zorvek is\s+started from/,
      );
      expect(help.textContent).toContain("start it again afterwards");
      expect(help.textContent).not.toContain("service_key");
      expect(help.textContent).not.toContain("build");
      fireEvent.click(toggle);
      await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
    },
  );

  it("turned on with the environment set, the help names only the settings file's values that are missing", async () => {
    mount();
    expect(await screen.findByText("3 hosted models")).toBeTruthy();
    fireEvent.click(screen.getByRole("switch", { name: "Hosted API" }));
    const help = await screen.findByRole("alert");
    expect(help.textContent).toContain("Write your service_key and instance_id into secure_storage.json in Zorvek's data folder");
    expect(help.textContent).not.toContain("APP_ENDPOINT");

    cleanup();
    bridge.handle("secure_storage_get", () => ({ service_key: "k", instance_id: "i", selected_drobel_model: null }));
    mount();
    expect(await screen.findByText("3 hosted models")).toBeTruthy();
    expect(screen.getByText("Disable hosted API")).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("the switch turns the hosted service on and off through the context", async () => {
    mount();
    const toggle = await screen.findByRole("switch", { name: "Hosted API" });
    expect(screen.getByText("Enable hosted API")).toBeTruthy();
    fireEvent.click(toggle);
    await waitFor(() => expect(screen.getByText("Disable hosted API")).toBeTruthy());
    expect(screen.getByText("Zorvek uses the hosted API for transcription and chat.")).toBeTruthy();
    expect(localStorage.getItem("drobel_api_enabled")).toBe("true");
    fireEvent.click(toggle);
    await waitFor(() => expect(localStorage.getItem("drobel_api_enabled")).toBe("false"));
    expect(screen.getByText("Zorvek uses your configured providers for transcription and chat.")).toBeTruthy();
  });
});
