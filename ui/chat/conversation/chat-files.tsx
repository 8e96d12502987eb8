// The composer's image attachments: a button that opens the file picker, or the list of attached
// images when there are some.
import { useRef } from "react";
import { PaperclipIcon } from "lucide-react";
import { Badge } from "@/kit/badge";
import { Button } from "@/kit/button";
import { Popover, PopoverContent, PopoverTrigger } from "@/kit/popover";
import { AttachedImageList } from "../attached-image-list";
import { MAX_FILES, type AttachedFile } from "../records";

export interface ChatFilesProps {
  attachedFiles: AttachedFile[];
  handleFileSelect: (event: React.ChangeEvent<HTMLInputElement>) => void;
  removeFile: (id: string) => void;
  onRemoveAllFiles: () => void;
  isLoading: boolean;
  isFilesPopoverOpen: boolean;
  setIsFilesPopoverOpen: (open: boolean) => void;
  disabled: boolean;
}

export function ChatFiles({
  attachedFiles,
  handleFileSelect,
  removeFile,
  onRemoveAllFiles,
  isLoading,
  isFilesPopoverOpen,
  setIsFilesPopoverOpen,
  disabled,
}: ChatFilesProps) {
  const picker = useRef<HTMLInputElement | null>(null);
  const count = attachedFiles.length;
  const full = count >= MAX_FILES;
  const tooltip = disabled ? "Image upload not supported by current AI provider" : "Attach images";
  return (
    <>
      <input ref={picker} type="file" accept="image/*" multiple hidden onChange={handleFileSelect} data-testid="image-picker" />
      <Popover open={isFilesPopoverOpen} onOpenChange={(open) => setIsFilesPopoverOpen(open && count > 0)}>
        <PopoverTrigger asChild>
          <Button
            variant="outline"
            size="icon"
            className="relative"
            title={tooltip}
            aria-label={tooltip}
            disabled={isLoading || disabled}
            onClick={(event) => {
              if (count === 0) {
                event.preventDefault();
                picker.current?.click();
              }
            }}
          >
            <PaperclipIcon />
            {count > 0 && <Badge className="absolute -top-1.5 -right-1.5 h-4 min-w-4 px-1 text-[10px]">{count}</Badge>}
          </Button>
        </PopoverTrigger>
        <PopoverContent align="start" side="top" className="flex w-[420px] flex-col gap-2 p-3">
          <div className="flex items-center justify-between">
            <h3 className="text-sm font-semibold">
              Attached Images ({count}/{MAX_FILES})
            </h3>
            <Button size="sm" variant="ghost" onClick={() => setIsFilesPopoverOpen(false)}>
              Close
            </Button>
          </div>
          <AttachedImageList attachedFiles={attachedFiles} className="h-80 content-start" removeTitle="Remove image" onRemove={(file) => removeFile(file.id)} />
          <div className="flex gap-2">
            <Button size="sm" variant="outline" className="flex-1" disabled={full || isLoading} onClick={() => picker.current?.click()}>
              Add More {full && `(${MAX_FILES} max)`}
            </Button>
            <Button size="sm" variant="destructive" className="flex-1" onClick={onRemoveAllFiles}>
              Remove All
            </Button>
          </div>
        </PopoverContent>
      </Popover>
    </>
  );
}
