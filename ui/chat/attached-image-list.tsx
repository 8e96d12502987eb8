// The images attached to a draft, each with its thumbnail, name, size and a remove button; the
// bar's and the conversation page's attachment popovers both list them this way.
import { XIcon } from "lucide-react";
import { Button } from "@/kit/button";
import { cn } from "@/kit/cn";
import { attachedFileDataUrl, attachedFileSizeText, type AttachedFile } from "./records";

export interface AttachedImageListProps {
  attachedFiles: AttachedFile[];
  onRemove: (file: AttachedFile) => void;
  className?: string;
  /** The remove button's tooltip, where it has one. */
  removeTitle?: string;
}

export function AttachedImageList({ attachedFiles, onRemove, className, removeTitle }: AttachedImageListProps) {
  return (
    <ul className={cn("grid gap-2 overflow-y-auto", attachedFiles.length > 2 ? "grid-cols-2" : "grid-cols-1", className)}>
      {attachedFiles.map((file) => (
        <li key={file.id} className="flex items-center gap-2 rounded-md border p-1">
          <img src={attachedFileDataUrl(file)} alt={file.name} className="size-12 rounded object-cover" />
          <div className="min-w-0 flex-1 text-xs">
            <div className="truncate">{file.name}</div>
            <div className="text-muted-foreground">{attachedFileSizeText(file)}</div>
          </div>
          <Button size="icon" variant="ghost" aria-label="Remove image" title={removeTitle} onClick={() => onRemove(file)}>
            <XIcon />
          </Button>
        </li>
      ))}
    </ul>
  );
}
