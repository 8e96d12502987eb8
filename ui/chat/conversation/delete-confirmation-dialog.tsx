// The confirmation before a conversation is deleted.
import { Button } from "@/kit/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/kit/dialog";

export function DeleteConfirmationDialog({
  deleteConfirm,
  cancelDelete,
  confirmDelete,
}: {
  deleteConfirm: string | null;
  cancelDelete: () => void;
  confirmDelete: () => void;
}) {
  if (deleteConfirm === null) return null;
  return (
    <Dialog open onOpenChange={(open) => !open && cancelDelete()}>
      <DialogContent showCloseButton={false}>
        <DialogHeader>
          <DialogTitle>Delete Conversation</DialogTitle>
          <DialogDescription>Are you sure you want to delete this conversation? This action cannot be undone.</DialogDescription>
        </DialogHeader>
        <DialogFooter>
          <Button variant="outline" onClick={cancelDelete}>
            Cancel
          </Button>
          <Button variant="destructive" onClick={confirmDelete}>
            Delete
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
