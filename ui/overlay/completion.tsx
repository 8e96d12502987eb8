// The bar's panel in the chat view: the ask panel with the controls beside its field.
import { Files } from "@/chat/ask-panel/files";
import { Input } from "@/chat/ask-panel/input";
import type { CompletionResult } from "@/chat/use-completion";

export interface CompletionProps {
  completion: CompletionResult;
  isHidden: boolean;
}

export function Completion({ completion, isHidden }: CompletionProps) {
  // The microphone and "System audio" controls join these when their features are part of the bar.
  const controls = (
    <Files
      attachedFiles={completion.attachedFiles}
      removeFile={completion.removeFile}
      onRemoveAllFiles={completion.onRemoveAllFiles}
      isLoading={completion.isLoading}
      isFilesPopoverOpen={completion.isFilesPopoverOpen}
      setIsFilesPopoverOpen={completion.setIsFilesPopoverOpen}
    />
  );
  return <Input {...completion} isHidden={isHidden} controls={controls} />;
}
