// The user's own providers of one kind: a card per row with edit and delete, the confirmation
// before a delete, and the form below.
import { PencilIcon, Trash2Icon } from "lucide-react";
import { Button } from "@/kit/button";
import { Card } from "@/kit/card";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/kit/dialog";
import { Header } from "@/kit/header";
import { tryParseCurl } from "../../curl-parser";
import type { CurlProvider } from "@/settings/provider-types";
import { CreateEditProvider } from "./create-edit-provider";
import type { CustomProvidersForm } from "./use-custom-providers";

/** The address a template sends to, without its query; undefined when it does not parse. */
export function templateAddress(curl: string): string | undefined {
  const parsed = tryParseCurl(curl);
  return parsed.ok ? parsed.value.url : undefined;
}

function ProviderCard({ row, form }: { row: CurlProvider; form: CustomProvidersForm }) {
  return (
    <Card data-testid="custom-provider" className="flex-row items-center justify-between gap-4 px-4 py-3">
      <div className="flex min-w-0 flex-col gap-1">
        <span className="truncate font-mono text-sm font-medium" title={templateAddress(row.curl)}>
          {templateAddress(row.curl) ?? "Invalid curl command"}
        </span>
        <span className="text-muted-foreground text-xs">
          {`Response Path: ${row.responseContentPath || "Not set"} • Streaming: ${row.streaming ? "Yes" : "No"}`}
        </span>
      </div>
      <div className="flex shrink-0 gap-2">
        <Button variant="outline" size="icon" title="Edit Provider" aria-label="Edit Provider" onClick={() => form.handleEdit(row.id)}>
          <PencilIcon />
        </Button>
        <Button variant="outline" size="icon" title="Delete Provider" aria-label="Delete Provider" onClick={() => form.handleDelete(row.id)}>
          <Trash2Icon />
        </Button>
      </div>
    </Card>
  );
}

export function CustomProviders({ form }: { form: CustomProvidersForm }) {
  const { texts } = form.kind;
  return (
    <div className="flex flex-col gap-3">
      <Header title={texts.listTitle} description={texts.listDescription} />
      {form.customRows.map((row) => (
        <ProviderCard key={row.id} row={row} form={form} />
      ))}
      <CreateEditProvider form={form} />
      <Dialog open={form.deleteConfirm !== null} onOpenChange={(open) => !open && form.cancelDelete()}>
        <DialogContent showCloseButton={false}>
          <DialogHeader>
            <DialogTitle>{texts.deleteTitle}</DialogTitle>
            <DialogDescription>{texts.deleteDescription}</DialogDescription>
          </DialogHeader>
          <DialogFooter>
            <Button variant="outline" onClick={form.cancelDelete}>
              Cancel
            </Button>
            <Button variant="destructive" onClick={form.confirmDelete}>
              Delete
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
    </div>
  );
}
