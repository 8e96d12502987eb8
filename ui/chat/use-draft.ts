// A question's draft as both chat engines hold it: its text, the images it carries (pasted, chosen
// or captured, never more than the most a question takes) and the key that sends it. The draft
// lives in the engine's own state record, which the pages also set as a whole.
import { useCallback, useRef, useState, type ChangeEvent, type ClipboardEvent, type Dispatch, type KeyboardEvent, type SetStateAction } from "react";
import { MAX_FILES, type AttachedFile } from "./records";
import { readAsBase64, withImage } from "./draft-images";

export interface DraftState {
  input: string;
  attachedFiles: AttachedFile[];
  isLoading: boolean;
  error: string | null;
}

export function useDraft<S extends DraftState, E extends HTMLElement>(
  state: S,
  setState: Dispatch<SetStateAction<S>>,
  send: () => void,
  /** Whether a key press sends the draft (Enter, in the engine's own sense). */
  isSendKey: (event: KeyboardEvent<E>) => boolean,
) {
  const [filesPopoverOpen, setIsFilesPopoverOpen] = useState(false);
  const latest = useRef({ state, send });
  latest.current = { state, send };

  const update = useCallback((change: Partial<DraftState>) => setState((s) => ({ ...s, ...change })), [setState]);
  const setInput = useCallback((input: string) => update({ input }), [update]);

  /** Appends an image when there is room left at the moment it arrives. */
  const attach = useCallback((base64: string, name: string, type: string, size: number) => setState((s) => withImage(s, base64, name, type, size)), [setState]);

  const addFile = useCallback(
    async (file: File) => {
      try {
        attach(await readAsBase64(file), file.name, file.type, file.size);
      } catch (error) {
        console.error("Failed to process file:", error);
      }
    },
    [attach],
  );

  const addImages = useCallback(
    (files: File[]) => {
      const room = MAX_FILES - latest.current.state.attachedFiles.length;
      files
        .filter((f) => f.type.startsWith("image/"))
        .slice(0, Math.max(0, room))
        .forEach((f) => void addFile(f));
    },
    [addFile],
  );

  const handleFileSelect = useCallback(
    (event: ChangeEvent<HTMLInputElement>) => {
      addImages([...(event.target.files ?? [])]);
      event.target.value = "";
    },
    [addImages],
  );

  const handlePaste = useCallback(
    (event: ClipboardEvent<E>) => {
      const items = [...event.clipboardData.items].filter((item) => item.type.startsWith("image/"));
      if (items.length === 0) return;
      event.preventDefault();
      addImages(items.map((item) => item.getAsFile()).filter((f): f is File => f !== null));
    },
    [addImages],
  );

  const handleKeyPress = useCallback(
    (event: KeyboardEvent<E>) => {
      if (!isSendKey(event)) return;
      event.preventDefault();
      const { state: current, send: sendNow } = latest.current;
      if (!current.isLoading && current.input.trim()) sendNow();
    },
    [isSendKey],
  );

  /** Whether a screenshot may join the draft; when it may not, the draft says why. */
  const roomForScreenshot = useCallback(() => {
    if (latest.current.state.attachedFiles.length < MAX_FILES) return true;
    update({ error: `You can only upload ${MAX_FILES} files` });
    return false;
  }, [update]);

  const attachScreenshot = useCallback((image: string) => attach(image, `screenshot_${Date.now()}.png`, "image/png", image.length), [attach]);

  const removeFile = useCallback((id: string) => setState((s) => ({ ...s, attachedFiles: s.attachedFiles.filter((f) => f.id !== id) })), [setState]);
  const clearFiles = useCallback(() => update({ attachedFiles: [] }), [update]);
  const onRemoveAllFiles = useCallback(() => {
    update({ attachedFiles: [] });
    setIsFilesPopoverOpen(false);
  }, [update]);

  return {
    setInput,
    addFile,
    handleFileSelect,
    handlePaste,
    handleKeyPress,
    roomForScreenshot,
    attachScreenshot,
    removeFile,
    clearFiles,
    onRemoveAllFiles,
    isFilesPopoverOpen: filesPopoverOpen && state.attachedFiles.length > 0,
    setIsFilesPopoverOpen,
  };
}
