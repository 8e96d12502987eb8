// Settings typed into their pages: each key is stored at once (the bar may act on it the next
// moment), while the page renders the text only when the keys pause.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter } from "react-router";
import { Profiler, type ReactNode } from "react";
import { DevSpace } from "@/ai/pages/dev-space/dev-space";
import { Settings } from "@/app/pages/screenshot/settings";
import { TYPING_PAUSE_MS } from "@/kit/use-typed-text";
import type { FakeBridge } from "@/shell/fake-bridge";
import { installAppNative } from "@/tests/app-native";
import { stubResizeObserver } from "@/tests/jsdom-layout";
import { AppProvider } from "./app-context";
import type { ProviderCatalogue } from "./provider-catalogue";
import { STORAGE_KEYS } from "./storage-keys";

const catalogue: ProviderCatalogue = {
  aiProviders: [{ id: "a", curl: "curl https://a.example -H 'Authorization: {{API_KEY}}' -d '{{MODEL}}'" }],
  sttProviders: [],
  readCustomProviders: () => [],
  extractVariables: (template) => [...new Set([...template.matchAll(/\{\{([A-Z_]+)\}\}/g)].map((m) => m[1]))].map((v) => ({ key: v.toLowerCase(), value: v })),
};

const stored = (key: string) => JSON.parse(localStorage.getItem(key) ?? "null");

let bridge: FakeBridge;
beforeEach(() => {
  stubResizeObserver();
  localStorage.clear();
  bridge = installAppNative();
});
afterEach(() => {
  cleanup();
  bridge.restore();
  vi.useRealTimers();
});

// Gives the number of renders of the page so far.
function show(page: ReactNode): () => number {
  let renders = 0;
  render(
    <MemoryRouter>
      <AppProvider catalogue={catalogue}>
        <Profiler id="page" onRender={() => (renders += 1)}>
          {page}
        </Profiler>
      </AppProvider>
    </MemoryRouter>,
  );
  return () => renders;
}

describe("a setting typed into its page", () => {
  it.each([
    {
      name: "the screenshot prompt",
      seed: { [STORAGE_KEYS.SCREENSHOT_CONFIG]: { mode: "auto", autoPrompt: "old", enabled: true } },
      page: <Settings />,
      field: () => screen.getByPlaceholderText("Enter prompt for automatic screenshot analysis..."),
      read: () => stored(STORAGE_KEYS.SCREENSHOT_CONFIG).autoPrompt,
    },
    {
      name: "an API key",
      seed: {
        [STORAGE_KEYS.SELECTED_AI_PROVIDER]: { provider: "a", variables: { api_key: "old", model: "m" } },
        [STORAGE_KEYS.AI_PROVIDER_VARIABLES]: { a: { api_key: "old", model: "m" } },
      },
      page: <DevSpace />,
      field: () => screen.getByLabelText("API Key"),
      read: () => [stored(STORAGE_KEYS.SELECTED_AI_PROVIDER).variables.api_key, stored(STORAGE_KEYS.AI_PROVIDER_VARIABLES).a.api_key],
    },
    {
      name: "a provider's model",
      seed: {
        [STORAGE_KEYS.SELECTED_AI_PROVIDER]: { provider: "a", variables: { api_key: "k", model: "old" } },
        [STORAGE_KEYS.AI_PROVIDER_VARIABLES]: { a: { api_key: "k", model: "old" } },
      },
      page: <DevSpace />,
      field: () => screen.getByLabelText("MODEL"),
      read: () => [stored(STORAGE_KEYS.SELECTED_AI_PROVIDER).variables.model, stored(STORAGE_KEYS.AI_PROVIDER_VARIABLES).a.model],
    },
  ])("$name is stored at every key", ({ seed, page, field, read }) => {
    vi.useFakeTimers();
    for (const [key, value] of Object.entries(seed)) localStorage.setItem(key, JSON.stringify(value));
    const renders = show(page);
    const before = JSON.stringify(read());
    const rendered = renders();
    for (const text of ["n", "ne", "new"]) {
      fireEvent.change(field(), { target: { value: text } });
      expect(JSON.stringify(read())).toBe(before.replaceAll("old", text));
    }
    expect(renders()).toBe(rendered);
    act(() => vi.advanceTimersByTime(TYPING_PAUSE_MS));
    expect(JSON.stringify(read())).toBe(before.replaceAll("old", "new"));
    expect(renders()).toBeGreaterThan(rendered);
    expect((field() as HTMLInputElement).value).toBe("new");
  });

  it("the API key's first key turns the disabled key button into the remove button", () => {
    localStorage.setItem(STORAGE_KEYS.SELECTED_AI_PROVIDER, JSON.stringify({ provider: "a", variables: {} }));
    show(<DevSpace />);
    expect(screen.getByRole<HTMLButtonElement>("button", { name: "Submit API Key" }).disabled).toBe(true);
    fireEvent.change(screen.getByLabelText("API Key"), { target: { value: "k" } });
    expect(screen.getByRole("button", { name: "Remove API Key" })).toBeTruthy();
  });
});
