// Asks before a system prompt is deleted for good.
import { useState } from "react";
import { TriangleAlertIcon } from "lucide-react";
import { Button } from "@/kit/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/kit/dialog";

export function DeleteSystemPrompt({
  isOpen,
  onOpenChange,
  promptId,
  promptName,
  onDelete,
}: {
  isOpen: boolean;
  onOpenChange: (open: boolean) => void;
  promptId: number | undefined;
  promptName: string;
  onDelete: (id: number) => Promise<void>;
}) {
  const [deleting, setDeleting] = useState(false);

  const remove = async () => {
    if (promptId === undefined) return;
    setDeleting(true);
    try {
      await onDelete(promptId);
      onOpenChange(false);
    } catch (e) {
      console.error("Failed to delete system prompt:", e);
    } finally {
      setDeleting(false);
    }
  };

  return (
    <Dialog open={isOpen} onOpenChange={(open) => !deleting && onOpenChange(open)}>
      <DialogContent showCloseButton={false}>
        <DialogHeader className="items-center text-center sm:items-center sm:text-center">
          <TriangleAlertIcon className="text-destructive size-8" aria-hidden />
          <DialogTitle>Delete System Prompt</DialogTitle>
          <DialogDescription>Are you sure you want to delete "{promptName}"?</DialogDescription>
        </DialogHeader>
        <p className="text-muted-foreground text-center text-sm">
          This action cannot be undone. This will permanently delete the system prompt from the database.
        </p>
        <DialogFooter>
          <Button variant="outline" disabled={deleting} onClick={() => onOpenChange(false)}>
            Cancel
          </Button>
          <Button variant="destructive" disabled={deleting} onClick={() => void remove()}>
            {deleting ? "Deleting..." : "Delete"}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
