// "/system-prompts": the user's system prompts as cards to search, choose, create, edit and
// delete, with the hosted gallery below them.
import { memo, useMemo, useState } from "react";
import { CheckIcon, EllipsisVerticalIcon, FileTextIcon, PencilIcon, PlusIcon, SearchIcon, Trash2Icon } from "lucide-react";
import { Button } from "@/kit/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/kit/card";
import { cn } from "@/kit/cn";
import { DropdownMenuItem } from "@/kit/dropdown-menu";
import { RowMenu } from "@/kit/row-menu";
import { Empty } from "@/kit/empty-state";
import { InputField } from "@/kit/input-field";
import { PageLayout } from "@/kit/layouts/page-layout";
import { useTypedText } from "@/kit/use-typed-text";
import { useSystemPrompts } from "../use-system-prompts";
import type { SystemPrompt } from "../system-prompts";
import { CreateEditDialog, EMPTY_FORM, type PromptForm } from "./create-edit-dialog";
import { DeleteSystemPrompt } from "./delete-system-prompt";
import { DrobelPrompts } from "./drobel-prompts";
import { visiblePrompts } from "./visible-prompts";

// Rendered again only when its own prompt or choice changes, not at each key of the search.
const PromptCard = memo(function PromptCard({
  prompt,
  chosen,
  onChoose,
  onEdit,
  onDelete,
}: {
  prompt: SystemPrompt;
  chosen: boolean;
  onChoose: (id: number) => void;
  onEdit: (prompt: SystemPrompt) => void;
  onDelete: (prompt: SystemPrompt) => void;
}) {
  return (
    <Card
      role="button"
      tabIndex={0}
      aria-pressed={chosen}
      data-testid="system-prompt-card"
      onClick={() => onChoose(prompt.id)}
      onKeyDown={(event) => {
        if (event.target === event.currentTarget && (event.key === "Enter" || event.key === " ")) {
          event.preventDefault();
          onChoose(prompt.id);
        }
      }}
      className={cn("min-w-0 cursor-pointer gap-3 py-4 transition-colors hover:border-primary/50", chosen && "border-primary ring-primary/30 ring-2")}
    >
      <CardHeader className="flex flex-row items-start justify-between gap-2 px-4">
        <div className="flex min-w-0 items-center gap-2">
          {chosen && <CheckIcon className="text-primary size-4 shrink-0" aria-label="Chosen" />}
          <CardTitle className="truncate leading-normal" title={prompt.name}>
            {prompt.name}
          </CardTitle>
        </div>
        <div onClick={(event) => event.stopPropagation()} onKeyDown={(event) => event.stopPropagation()}>
          <RowMenu
            align="end"
            trigger={
              <Button variant="ghost" size="icon" className="size-7" aria-label={`Actions for ${prompt.name}`}>
                <EllipsisVerticalIcon />
              </Button>
            }
          >
            <DropdownMenuItem onSelect={() => onEdit(prompt)}>
              <PencilIcon />
              Edit
            </DropdownMenuItem>
            <DropdownMenuItem onSelect={() => onDelete(prompt)} variant="destructive">
              <Trash2Icon />
              Delete
            </DropdownMenuItem>
          </RowMenu>
        </div>
      </CardHeader>
      <CardContent className="flex flex-col gap-3 px-4">
        <CardDescription className="line-clamp-4 whitespace-pre-wrap wrap-anywhere">{prompt.prompt}</CardDescription>
        <span className="text-muted-foreground text-xs">{prompt.created_at}</span>
      </CardContent>
    </Card>
  );
});

// A key typed in the search renders the field alone; the page and its cards follow when the keys
// pause.
function SearchField({ value, onChange }: { value: string; onChange: (text: string) => void }) {
  const typed = useTypedText(value, onChange);
  return <InputField aria-label="Search system prompts" placeholder="Search system prompts..." className="pl-9" {...typed} />;
}

export function SystemPrompts() {
  const { prompts, isLoading, error, createPrompt, deletePrompt, updatePrompt, selectedPromptId, handleSelectPrompt, clearError, clearSelectedPrompt } =
    useSystemPrompts();
  const [listedSearch, setListedSearch] = useState("");
  const [editorOpen, setEditorOpen] = useState(false);
  const [deleteOpen, setDeleteOpen] = useState(false);
  const [saving, setSaving] = useState(false);
  // The prompt the dialogs open on; what is typed in the editor stays in the editor until saved.
  const [form, setForm] = useState<PromptForm>(EMPTY_FORM);

  const save = async (edited: PromptForm) => {
    setSaving(true);
    clearError();
    try {
      if (edited.id !== undefined) {
        await updatePrompt(edited.id, { name: edited.name, prompt: edited.prompt });
      } else {
        const created = await createPrompt({ name: edited.name, prompt: edited.prompt });
        handleSelectPrompt(created.id);
      }
      setForm(EMPTY_FORM);
      setEditorOpen(false);
    } catch (e) {
      console.error("Failed to save prompt:", e);
    } finally {
      setSaving(false);
    }
  };

  const remove = async (id: number) => {
    await deletePrompt(id);
    setForm(EMPTY_FORM);
  };

  const { edit, askDelete } = useMemo(() => {
    const fill = (prompt: SystemPrompt) => setForm({ id: prompt.id, name: prompt.name, prompt: prompt.prompt });
    return {
      edit: (prompt: SystemPrompt) => {
        fill(prompt);
        setEditorOpen(true);
      },
      askDelete: (prompt: SystemPrompt) => {
        fill(prompt);
        setDeleteOpen(true);
      },
    };
  }, []);
  const cards = useMemo(() => visiblePrompts(prompts, listedSearch), [prompts, listedSearch]);
  const gallery = useMemo(() => <DrobelPrompts storedPromptId={selectedPromptId} onChosen={clearSelectedPrompt} />, [selectedPromptId, clearSelectedPrompt]);

  return (
    <PageLayout title="System Prompts" description="Manage your AI behavior profiles and create new ones">
      {error && (
        <p role="alert" className="border-destructive/40 bg-destructive/10 text-destructive rounded-lg border p-3 text-sm">
          {error}
        </p>
      )}
      <div className="flex items-center gap-3">
        <div className="relative flex-1">
          <SearchIcon className="text-muted-foreground absolute top-1/2 left-3 size-4 -translate-y-1/2" aria-hidden />
          <SearchField value={listedSearch} onChange={setListedSearch} />
        </div>
        <Button
          onClick={() => {
            setForm(EMPTY_FORM);
            setEditorOpen(true);
          }}
        >
          <PlusIcon />
          Create New
        </Button>
      </div>
      {cards.length === 0 ? (
        <Empty icon={<FileTextIcon />} title="No prompts found" description="Create a new prompt to get started" isLoading={isLoading} />
      ) : (
        <div className="grid grid-cols-1 gap-4 md:grid-cols-2 xl:grid-cols-3">
          {cards.map((prompt) => (
            <PromptCard
              key={prompt.id}
              prompt={prompt}
              chosen={prompt.id === selectedPromptId}
              onChoose={handleSelectPrompt}
              onEdit={edit}
              onDelete={askDelete}
            />
          ))}
        </div>
      )}
      {gallery}
      <CreateEditDialog isOpen={editorOpen} onOpenChange={setEditorOpen} initial={form} onSave={(edited) => void save(edited)} isSaving={saving} />
      <DeleteSystemPrompt
        isOpen={deleteOpen}
        onOpenChange={(open) => {
          setDeleteOpen(open);
          if (!open) setForm(EMPTY_FORM);
        }}
        promptId={form.id}
        promptName={form.name}
        onDelete={remove}
      />
    </PageLayout>
  );
}
