// The attachment popover: the images attached to the draft, each removable.
import { Button } from "@/kit/button";
import { Popover, PopoverContent, PopoverTrigger } from "@/kit/popover";
import { AttachedImageList } from "../attached-image-list";
import { MAX_FILES, type AttachedFile } from "../records";

export interface FilesProps {
  attachedFiles: AttachedFile[];
  removeFile: (id: string) => void;
  onRemoveAllFiles: () => void;
  isLoading: boolean;
  isFilesPopoverOpen: boolean;
  setIsFilesPopoverOpen: (open: boolean) => void;
}

export function Files({ attachedFiles, removeFile, onRemoveAllFiles, isLoading, isFilesPopoverOpen, setIsFilesPopoverOpen }: FilesProps) {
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
        <AttachedImageList
          attachedFiles={attachedFiles}
          onRemove={(file) => {
            removeFile(file.id);
            if (count === 1) setIsFilesPopoverOpen(false);
          }}
        />
        <Button variant="destructive" size="sm" onClick={onRemoveAllFiles}>
          Remove all images
        </Button>
      </PopoverContent>
    </Popover>
  );
}
