// The attachment popover: the images attached to the draft, each removable.
import { XIcon } from "lucide-react";
import { Button } from "@/app/kit/button";
import { Popover, PopoverContent, PopoverTrigger } from "@/app/kit/popover";
import { cn } from "@/app/kit/cn";
import { MAX_FILES, attachedFileDataUrl, attachedFileSizeText, type AttachedFile } from "../records";

export interface FilesProps {
  attachedFiles: AttachedFile[];
  removeFile: (id: string) => void;
  onRemoveAllFiles: () => void;
  isLoading: boolean;
  isFilesPopoverOpen: boolean;
  setIsFilesPopoverOpen: (open: boolean) => void;
}

export function Files({
  attachedFiles,
  removeFile,
  onRemoveAllFiles,
  isLoading,
  isFilesPopoverOpen,
  setIsFilesPopoverOpen,
}: FilesProps) {
  const count = attachedFiles.length;
  if (count === 0) return null;
  return (
    <Popover open={isFilesPopoverOpen} onOpenChange={setIsFilesPopoverOpen}>
      <PopoverTrigger asChild>
        <Button variant="outline" size="sm" aria-label="Review attached images" disabled={isLoading}>
          {count} {count === 1 ? "image" : "images"}
        </Button>
      </PopoverTrigger>
      <PopoverContent align="end" className="flex max-h-80 w-[420px] flex-col gap-2 p-3">
        <div className="flex items-center justify-between">
          <h3 className="text-sm font-semibold">
            Attached images ({count}/{MAX_FILES})
          </h3>
          <Button size="sm" variant="ghost" onClick={() => setIsFilesPopoverOpen(false)}>
            Close
          </Button>
        </div>
        <ul className={cn("grid gap-2 overflow-y-auto", count > 2 ? "grid-cols-2" : "grid-cols-1")}>
          {attachedFiles.map((file) => (
            <li key={file.id} className="flex items-center gap-2 rounded-md border p-1">
              <img src={attachedFileDataUrl(file)} alt={file.name} className="size-12 rounded object-cover" />
              <div className="min-w-0 flex-1 text-xs">
                <div className="truncate">{file.name}</div>
                <div className="text-muted-foreground">{attachedFileSizeText(file)}</div>
              </div>
              <Button
                size="icon"
                variant="ghost"
                aria-label="Remove image"
                onClick={() => {
                  removeFile(file.id);
                  if (count === 1) setIsFilesPopoverOpen(false);
                }}
              >
                <XIcon />
              </Button>
            </li>
          ))}
        </ul>
        <Button variant="destructive" size="sm" onClick={onRemoveAllFiles}>
          Remove all images
        </Button>
      </PopoverContent>
    </Popover>
  );
}
