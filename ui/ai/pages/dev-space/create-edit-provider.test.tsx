import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { MemoryRouter } from "react-router";
import { CreateEditProvider } from "./create-edit-provider";
import { AI_KIND } from "./provider-kinds";
import { INITIAL_FORM, type CustomProvidersForm } from "./use-custom-providers";

afterEach(cleanup);

describe("the provider form's text fields", () => {
  // The form belongs to the whole provider page: a key that reached it would render the page.
  it.each([
    ["the curl template", () => screen.getByLabelText<HTMLTextAreaElement>("Curl Command"), "curl"],
    ["the response path", () => screen.getByPlaceholderText<HTMLInputElement>(AI_KIND.texts.pathPlaceholder), "responseContentPath"],
  ])("%s shows each key at once and hands the text to the form when the field is left", (_name, field, key) => {
    const setFormData = vi.fn();
    // Not blank already: the template's first key is handed on at once (below).
    const formData = { ...INITIAL_FORM, [key]: "x" };
    const form = { kind: AI_KIND, showForm: true, editingProvider: null, formData, errors: {}, setFormData } as unknown as CustomProvidersForm;
    render(
      <MemoryRouter>
        <CreateEditProvider form={form} />
      </MemoryRouter>,
    );
    fireEvent.change(field(), { target: { value: "xa" } });
    fireEvent.change(field(), { target: { value: "xab" } });
    expect(field().value).toBe("xab");
    expect(setFormData).not.toHaveBeenCalled();
    fireEvent.blur(field());
    expect(setFormData).toHaveBeenCalledTimes(1);
    expect(setFormData.mock.calls[0][0](formData)).toEqual({ ...formData, [key]: "xab" });
  });
});

describe("the save button", () => {
  // The form as its hook keeps it: a state the template's hand-on updates.
  function StatefulForm({ onSave }: { onSave: (data: typeof INITIAL_FORM) => void }) {
    const [formData, setFormData] = useState(INITIAL_FORM);
    const form = { kind: AI_KIND, showForm: true, editingProvider: null, formData, errors: {}, setFormData, handleSave: () => onSave(formData) };
    return <CreateEditProvider form={form as unknown as CustomProvidersForm} />;
  }

  it("is enabled by the template's first key, and a click then saves all that was typed", () => {
    const onSave = vi.fn();
    render(
      <MemoryRouter>
        <StatefulForm onSave={onSave} />
      </MemoryRouter>,
    );
    const save = screen.getByRole<HTMLButtonElement>("button", { name: "Save Provider" });
    const template = screen.getByLabelText<HTMLTextAreaElement>("Curl Command");
    expect(save.disabled).toBe(true);
    fireEvent.change(template, { target: { value: "c" } });
    expect(save.disabled).toBe(false);
    fireEvent.change(template, { target: { value: "curl x" } });
    fireEvent.blur(template);
    fireEvent.click(save);
    expect(onSave.mock.calls).toEqual([[{ ...INITIAL_FORM, curl: "curl x" }]]);
    fireEvent.change(template, { target: { value: "" } });
    expect(save.disabled).toBe(true);
  });
});
