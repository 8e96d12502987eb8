import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render } from "@testing-library/react";
import type { FakeBridge } from "@/shell/fake-bridge";
import { installAppNative } from "@/tests/app-native";
import { AppProvider } from "@/settings/app-context";
import { AI_KIND, AUDIO_REQUIRED, CURL_REQUIRED, PATH_REQUIRED, STT_KIND } from "./provider-kinds";
import { formErrors, INITIAL_FORM, useCustomAiProviders, type CustomProvidersForm } from "./use-custom-providers";
import { PROVIDER_CATALOGUE } from "@/ai/provider-catalogue";

const AI_TEMPLATE = 'curl https://llm.example/v1 -d \'{"q":"{{TEXT}}"}\'';
const SYNTAX = /^Invalid cURL command syntax\. Please check for typos or try validating it on an online tool like https?:\/\/\S+\.$/;

describe("what keeps a provider from being saved", () => {
  const form = (curl: string, responseContentPath = "text") => ({ ...INITIAL_FORM, curl, responseContentPath });
  it.each([
    ["AI: a blank template", AI_KIND, form("   "), { curl: CURL_REQUIRED }],
    ["AI: another program", AI_KIND, form("wget https://x/{{TEXT}}"), { curl: "The command must start with 'curl'." }],
    ["AI: no address", AI_KIND, form("curl -d '{{TEXT}}'"), { curl: expect.stringMatching(SYNTAX) }],
    ["AI: no question placeholder", AI_KIND, form("curl https://x/v1"), { curl: "The following required variables are missing: {{TEXT}}." }],
    ["AI: a blank answer path", AI_KIND, form(AI_TEMPLATE, " "), { responseContentPath: PATH_REQUIRED }],
    ["AI: both at once", AI_KIND, form("", ""), { curl: CURL_REQUIRED, responseContentPath: PATH_REQUIRED }],
    ["AI: complete", AI_KIND, form(AI_TEMPLATE), {}],
    ["STT: a blank template", STT_KIND, form(""), { curl: CURL_REQUIRED }],
    ["STT: no audio placeholder, checked first", STT_KIND, form("wget nothing"), { curl: AUDIO_REQUIRED }],
    ["STT: audio but not curl", STT_KIND, form("wget https://x --data-binary {{AUDIO}}"), { curl: "The command must start with 'curl'." }],
    ["STT: a question placeholder is not needed", STT_KIND, form("curl https://x/v1 --data-binary {{AUDIO}}"), {}],
  ])("%s", (_name, kind, record, expected) => {
    expect(formErrors(kind, record)).toEqual(expected);
  });
});

describe("the AI form", () => {
  let bridge: FakeBridge;
  let form: CustomProvidersForm;
  function Probe() {
    form = useCustomAiProviders();
    return null;
  }
  const stored = () => JSON.parse(localStorage.getItem("curl_custom_ai_providers") ?? "[]");
  const type = (curl: string, responseContentPath: string) => act(() => form.setFormData({ ...form.formData, curl, responseContentPath }));

  beforeEach(() => {
    localStorage.clear();
    bridge = installAppNative();
    render(
      <AppProvider catalogue={PROVIDER_CATALOGUE}>
        <Probe />
      </AppProvider>,
    );
  });
  afterEach(() => {
    cleanup();
    bridge.restore();
    vi.restoreAllMocks();
  });

  it("keeps the form open with what was typed when the store refuses the row", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    act(() => form.openNewForm());
    type(AI_TEMPLATE, "answer");
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    act(() => form.handleSave());
    expect(form.showForm).toBe(true);
    expect(form.formData.curl).toBe(AI_TEMPLATE);
    expect(error).toHaveBeenCalledWith("Error adding custom AI provider:", expect.anything());
    expect(form.customRows).toEqual([]);
  });

  it("a saved row reaches the context's list; Edit moves the open form to the row chosen", () => {
    act(() => form.openNewForm());
    type(AI_TEMPLATE, "first");
    act(() => form.handleSave());
    act(() => form.openNewForm());
    type(AI_TEMPLATE.replace("v1", "v2"), "second");
    act(() => form.handleSave());
    expect(form.customRows.map((r) => r.responseContentPath)).toEqual(["first", "second"]);
    const [first, second] = form.customRows;

    act(() => form.handleEdit(first.id));
    act(() => form.handleEdit(second.id));
    expect(form.showForm).toBe(true);
    expect(form.editingProvider).toBe(second.id);
    expect(form.formData.responseContentPath).toBe("second");
  });

  it("deleting the row being edited leaves a new entry behind, not an edit of a row that is gone", () => {
    act(() => form.openNewForm());
    type(AI_TEMPLATE, "answer");
    act(() => form.handleSave());
    const [row] = form.customRows;
    act(() => form.handleEdit(row.id));
    act(() => form.handleDelete(row.id));
    act(() => form.confirmDelete());
    expect(stored()).toEqual([]);
    expect(form.deleteConfirm).toBeNull();
    expect(form.editingProvider).toBeNull();

    act(() => form.openNewForm());
    type(AI_TEMPLATE, "again");
    act(() => form.handleSave());
    expect(stored().map((r: { responseContentPath: string }) => r.responseContentPath)).toEqual(["again"]);
  });
});
