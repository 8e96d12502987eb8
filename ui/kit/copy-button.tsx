import { CheckIcon, CopyIcon } from "lucide-react";
import { Button } from "./button";
import { useCopyToClipboard } from "./use-copy-to-clipboard";

export function CopyButton({ content, copyMessage }: { content: string; copyMessage?: string }) {
  const { isCopied, handleCopy } = useCopyToClipboard({ text: content, copyMessage });
  return (
    <Button variant="ghost" size="icon" aria-label="Copy to clipboard" onClick={handleCopy}>
      {isCopied ? <CheckIcon /> : <CopyIcon />}
    </Button>
  );
}
