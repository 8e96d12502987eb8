// Form state and actions behind one half of the provider pages: validates and saves a custom
// provider, fills the form from a built-in row, edits and deletes stored rows.
import { useState } from "react";
import { useProviderChoice } from "@/settings/provider-choice";
import type { CurlProvider } from "@/settings/provider-types";
import { AI_KIND, CURL_REQUIRED, PATH_REQUIRED, STT_KIND, type ProviderKind } from "./provider-kinds";

export interface FormErrors {
  curl?: string;
  responseContentPath?: string;
}

export const INITIAL_FORM: CurlProvider = { id: "", streaming: false, responseContentPath: "", isCustom: true, curl: "" };

/** The errors that keep a form record from being saved; empty when it can be saved. */
export function formErrors(kind: ProviderKind, form: CurlProvider): FormErrors {
  const errors: FormErrors = {};
  if (!form.curl.trim()) errors.curl = CURL_REQUIRED;
  else {
    const problem = kind.curlError(form.curl);
    if (problem) errors.curl = problem;
  }
  if (!form.responseContentPath?.trim()) errors.responseContentPath = PATH_REQUIRED;
  return errors;
}

function useCustomProviders(kind: ProviderKind) {
  // Saved rows reach this list (and the other window) through their stored setting.
  const customRows = useProviderChoice(kind === STT_KIND ? "STT" : "AI").custom;

  const [showForm, setShowForm] = useState(false);
  const [editingProvider, setEditingProvider] = useState<string | null>(null);
  const [formData, setFormData] = useState<CurlProvider>(INITIAL_FORM);
  const [errors, setErrors] = useState<FormErrors>({});
  const [deleteConfirm, setDeleteConfirm] = useState<string | null>(null);

  // Every way out of the form (saved, cancelled, its row deleted) leaves a blank new entry behind,
  // so opening the form again never continues an edit the user walked away from.
  const resetForm = () => {
    setShowForm(false);
    setEditingProvider(null);
    setFormData(INITIAL_FORM);
    setErrors({});
  };

  const openNewForm = () => {
    setEditingProvider(null);
    setFormData(INITIAL_FORM);
    setErrors({});
    setShowForm(true);
  };

  const handleSave = () => {
    const found = formErrors(kind, formData);
    setErrors(found);
    if (Object.keys(found).length > 0) return;
    const fields = {
      curl: formData.curl,
      streaming: kind.streams ? Boolean(formData.streaming) : false,
      responseContentPath: formData.responseContentPath ?? "",
    };
    try {
      const saved = editingProvider ? kind.update(editingProvider, fields) : kind.add(fields) !== undefined;
      if (saved) resetForm();
    } catch (error) {
      console.error("Error saving custom provider:", error);
    }
  };

  const handleAutoFill = (id: string) => {
    const row = kind.builtIns.find((p) => p.id === id);
    if (!row) return;
    setFormData({ ...row });
    setErrors({});
  };

  // Edit opens the form on the chosen row, also when another row was open in it.
  const handleEdit = (id: string) => {
    const row = customRows.find((p) => p.id === id);
    if (!row) return;
    setFormData({ ...row });
    setEditingProvider(id);
    setShowForm(true);
    setErrors({});
  };

  const handleDelete = (id: string) => setDeleteConfirm(id);

  const confirmDelete = () => {
    if (!deleteConfirm) return;
    try {
      if (kind.remove(deleteConfirm)) {
        if (deleteConfirm === editingProvider) resetForm();
        setDeleteConfirm(null);
      }
    } catch (error) {
      console.error("Error deleting custom provider:", error);
    }
  };

  const cancelDelete = () => setDeleteConfirm(null);

  return {
    kind,
    customRows,
    showForm,
    editingProvider,
    formData,
    errors,
    deleteConfirm,
    handleSave,
    handleAutoFill,
    handleEdit,
    handleDelete,
    confirmDelete,
    cancelDelete,
    openNewForm,
    cancelForm: resetForm,
    setShowForm,
    setFormData,
    setErrors,
    setEditingProvider,
  };
}

export type CustomProvidersForm = ReturnType<typeof useCustomProviders>;

export const useCustomAiProviders = () => useCustomProviders(AI_KIND);
export const useCustomSttProviders = () => useCustomProviders(STT_KIND);
