import { useCallback, useEffect, useRef, useState } from "react";

const COPIED_FOR_MS = 2000;

export function useCopyToClipboard({ text, copyMessage = "Copied to clipboard!" }: { text: string; copyMessage?: string }) {
  void copyMessage; // accepted for callers; nothing shows it
  const [isCopied, setIsCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  const handleCopy = useCallback(async () => {
    try {
      await navigator.clipboard.writeText(text);
      setIsCopied(true);
      if (timer.current) clearTimeout(timer.current);
      timer.current = setTimeout(() => {
        setIsCopied(false);
        timer.current = null;
      }, COPIED_FOR_MS);
    } catch {
      console.error("Failed to copy to clipboard.");
    }
  }, [text]);

  return { isCopied, handleCopy };
}
