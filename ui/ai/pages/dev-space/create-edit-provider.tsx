// The form that adds or edits one custom provider: a closed form is just its open button.
import { useId, type ComponentProps, type ReactNode } from "react";
import { PlusIcon } from "lucide-react";
import { Button } from "@/kit/button";
import { Card } from "@/kit/card";
import { Header } from "@/kit/header";
import { Textarea } from "@/kit/input-field";
import { Selection } from "@/kit/selection";
import { Switch } from "@/kit/switch";
import { TextInput } from "@/kit/text-input";
import { cn } from "@/kit/cn";
import { useTypedText } from "@/kit/use-typed-text";
import { STT_KIND } from "./provider-kinds";
import type { CustomProvidersForm } from "./use-custom-providers";

const Code = ({ children }: { children: ReactNode }) => <code className="bg-muted rounded px-1 font-mono text-xs">{children}</code>;

function VariableRow({ name, meaning }: { name: string; meaning: string }) {
  return (
    <li className="flex flex-wrap gap-2">
      <Code>{name}</Code>
      <span>{meaning}</span>
    </li>
  );
}

function AiHelp() {
  return (
    <>
      <p className="font-medium">⚠️ Required Variables for AI Providers:</p>
      <ul className="flex flex-col gap-1">
        <VariableRow name="{{TEXT}}" meaning="→ REQUIRED: User's text input" />
        <VariableRow name="{{IMAGE}}" meaning="→ Base64 image data (without data:image/jpeg;base64 prefix)" />
        <VariableRow name="{{SYSTEM_PROMPT}}" meaning="→ System prompt/instructions(optional)" />
      </ul>
    </>
  );
}

function SttHelp() {
  return (
    <>
      <p className="font-medium">⚠️ Required Variables for STT Providers:</p>
      <ul className="flex flex-col gap-1">
        <VariableRow
          name="{{AUDIO}}"
          meaning="→ REQUIRED: Base64 encoded audio data or audio file as wav file if you are using multipart/form-data (using -F or --form)"
        />
      </ul>
    </>
  );
}

function HelpBox({ stt }: { stt: boolean }) {
  return (
    <div data-testid="provider-help" className="bg-muted/50 flex flex-col gap-3 rounded-lg border p-4 text-sm">
      <p className="font-medium">💡 Important: You can add custom variables or directly include your API keys/values</p>
      <p className="text-muted-foreground">
        No need to enter variables separately when selecting the provider - you can embed them directly in the curl command (e.g., replace YOUR_API_KEY with
        your actual key or use <Code>{"{{MODEL}}"}</Code> for model name).
      </p>
      {stt ? <SttHelp /> : <AiHelp />}
      <p>
        <span className="font-medium">Quick Setup:</span> Replace <Code>YOUR_API_KEY</Code> with your actual API key directly in the curl command.
      </p>
      <p>
        <span className="font-medium">Custom Variables:</span> You can add your own variables using the same <Code>{"{{VARIABLE_NAME}}"}</Code> format and
        they'll be available for configuration when you select this provider.
      </p>
      {stt ? (
        <p>
          💡 Tip: The <Code>{"{{AUDIO}}"}</Code> variable is essential for STT functionality - make sure it's properly included in your curl command.
        </p>
      ) : (
        <p>
          💡 Tip: Use the required variables (<Code>{"{{TEXT}}"}</Code>, <Code>{"{{SYSTEM_PROMPT}}"}</Code>) for basic functionality. Add{" "}
          <Code>{"{{IMAGE}}"}</Code> only if your provider supports image input.
        </p>
      )}
    </div>
  );
}

function Field({ title, description, children }: { title: string; description: string; children: ReactNode }) {
  return (
    <div className="flex flex-col gap-2">
      <Header title={title} description={description} titleClassName="text-sm" />
      {children}
    </div>
  );
}

// The template typed here reaches the form when the keys pause or the field is left: a key renders
// the field alone, not the whole page the form is part of. The save button, enabled while the
// template is not blank, follows that from the first key.
function TemplateField({
  value,
  onChange,
  ...props
}: Omit<ComponentProps<"textarea">, "value" | "onChange"> & { value: string; onChange: (text: string) => void }) {
  return <Textarea {...props} {...useTypedText<HTMLTextAreaElement>(value, onChange, { blankTurns: true })} />;
}

export function CreateEditProvider({ form }: { form: CustomProvidersForm }) {
  const curlId = useId();
  const { kind, formData, errors } = form;
  const { texts } = kind;
  const stt = kind === STT_KIND;

  if (!form.showForm) {
    return (
      <Button variant="outline" className="self-start" onClick={form.openNewForm}>
        <PlusIcon />
        {texts.addTitle}
      </Button>
    );
  }

  const editing = form.editingProvider !== null;
  const saveLabel = errors.curl ? "Invalid cURL, try again" : `${editing ? "Update" : "Save"} Provider`;

  return (
    <Card data-testid="provider-form" className="gap-5 px-6">
      <div className="flex flex-col gap-3">
        <Header title={editing ? texts.editTitle : texts.addTitle} description={texts.formDescription} />
        <Selection placeholder="Auto-fill" options={kind.builtIns.map((row) => ({ value: row.id, label: row.id }))} onChange={form.handleAutoFill} />
      </div>

      <Field title="Curl Command *" description={kind.texts.curlDescription}>
        <TemplateField
          id={curlId}
          aria-label="Curl Command"
          aria-invalid={errors.curl ? true : undefined}
          className={cn("min-h-40 font-mono text-xs", errors.curl && "border-destructive")}
          placeholder={texts.curlPlaceholder}
          value={formData.curl}
          onChange={(curl) => form.setFormData((data) => ({ ...data, curl }))}
        />
        {errors.curl && <p className="text-destructive text-sm">{errors.curl}</p>}
      </Field>

      <HelpBox stt={stt} />

      <Field title="Streaming" description="streaming is used to stream the response from the AI provider.">
        <Switch
          aria-label="Streaming"
          disabled={!kind.streams}
          checked={kind.streams ? Boolean(formData.streaming) : false}
          onCheckedChange={(streaming) => form.setFormData({ ...formData, streaming })}
        />
        {!kind.streams && <p className="text-muted-foreground text-xs">Streaming is not supported for STT providers. it will be fixed in the future.</p>}
      </Field>

      <Field title="Response Content Path *" description="The path to extract content from the API response.">
        <TextInput
          placeholder={texts.pathPlaceholder}
          value={formData.responseContentPath ?? ""}
          onChange={(responseContentPath) => form.setFormData((data) => ({ ...data, responseContentPath }))}
          error={errors.responseContentPath}
          notes={texts.pathNote}
        />
      </Field>

      <div className="flex justify-end gap-2">
        <Button variant="outline" onClick={form.cancelForm}>
          Cancel
        </Button>
        <Button disabled={!formData.curl.trim()} onClick={form.handleSave}>
          {saveLabel}
        </Button>
      </div>
    </Card>
  );
}
