import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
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
    const form = { kind: AI_KIND, showForm: true, editingProvider: null, formData: INITIAL_FORM, errors: {}, setFormData } as unknown as CustomProvidersForm;
    render(
      <MemoryRouter>
        <CreateEditProvider form={form} />
      </MemoryRouter>,
    );
    fireEvent.change(field(), { target: { value: "a" } });
    fireEvent.change(field(), { target: { value: "ab" } });
    expect(field().value).toBe("ab");
    expect(setFormData).not.toHaveBeenCalled();
    fireEvent.blur(field());
    expect(setFormData).toHaveBeenCalledTimes(1);
    expect(setFormData.mock.calls[0][0](INITIAL_FORM)).toEqual({ ...INITIAL_FORM, [key]: "ab" });
  });
});
