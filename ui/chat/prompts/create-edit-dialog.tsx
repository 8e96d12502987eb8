// The dialog that creates a system prompt or edits one.
import { useState } from "react";
import { Button } from "@/kit/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/kit/dialog";
import { InputField, Textarea } from "@/kit/input-field";
import { Label } from "@/kit/label";
import { GenerateSystemPrompt } from "./generate-system-prompt";

export interface PromptForm {
  id?: number;
  name: string;
  prompt: string;
}

export const EMPTY_FORM: PromptForm = { name: "", prompt: "" };

/** Saving needs a name and a text that are more than blanks. */
export function canSave(form: PromptForm): boolean {
  return form.name.trim() !== "" && form.prompt.trim() !== "";
}

/** `initial`: what the fields hold when the dialog opens; `onSave` gets what they hold then. */
export function CreateEditDialog({
  isOpen,
  onOpenChange,
  initial,
  onSave,
  isSaving = false,
}: {
  isOpen: boolean;
  onOpenChange: (open: boolean) => void;
  initial: PromptForm;
  onSave: (form: PromptForm) => void;
  isSaving?: boolean;
}) {
  return (
    <Dialog open={isOpen} onOpenChange={onOpenChange}>
      <DialogContent className="sm:max-w-2xl">
        <PromptEditor initial={initial} onSave={onSave} onCancel={() => onOpenChange(false)} isSaving={isSaving} />
      </DialogContent>
    </Dialog>
  );
}

// The fields' text is kept here, in what the dialog shows only while it is open: a key typed
// renders this form again, not the page of cards behind the dialog.
function PromptEditor({
  initial,
  onSave,
  onCancel,
  isSaving,
}: {
  initial: PromptForm;
  onSave: (form: PromptForm) => void;
  onCancel: () => void;
  isSaving: boolean;
}) {
  const [form, setForm] = useState(initial);
  const isEditing = form.id !== undefined;
  return (
    <>
      <DialogHeader className="flex-row items-start justify-between gap-4 pr-8">
        <div className="flex flex-col gap-2">
          <DialogTitle>{isEditing ? "Edit System Prompt" : "Create System Prompt"}</DialogTitle>
          <DialogDescription>{isEditing ? "Update your system prompt details below." : "Define a new AI behavior and personality."}</DialogDescription>
        </div>
        <GenerateSystemPrompt onGenerate={(prompt, name) => setForm((current) => ({ ...current, name, prompt }))} />
      </DialogHeader>
      <div className="flex flex-col gap-4">
        <div className="flex flex-col gap-2">
          <Label htmlFor="system-prompt-name">Name</Label>
          <InputField
            id="system-prompt-name"
            placeholder="e.g., Code Review Expert, Creative Writer..."
            value={form.name}
            disabled={isSaving}
            onChange={(event) => {
              const name = event.target.value;
              setForm((current) => ({ ...current, name }));
            }}
          />
        </div>
        <div className="flex flex-col gap-2">
          <Label htmlFor="system-prompt-text">System Prompt</Label>
          <Textarea
            id="system-prompt-text"
            placeholder="You are a helpful AI assistant. Be concise, accurate, and friendly in your responses..."
            value={form.prompt}
            disabled={isSaving}
            className="max-h-80 min-h-40"
            onChange={(event) => {
              const prompt = event.target.value;
              setForm((current) => ({ ...current, prompt }));
            }}
          />
          <p className="text-muted-foreground text-xs">💡 Tip: Be specific about tone, expertise level, and response format</p>
        </div>
      </div>
      <DialogFooter>
        <Button variant="outline" onClick={onCancel}>
          Cancel
        </Button>
        <Button disabled={isSaving || !canSave(form)} onClick={() => onSave(form)}>
          {isSaving ? (isEditing ? "Updating..." : "Creating...") : isEditing ? "Update" : "Create"}
        </Button>
      </DialogFooter>
    </>
  );
}
