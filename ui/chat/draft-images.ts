// The images a draft carries: reading a pasted or chosen file, and adding one to the draft. Both
// chat engines use these, so the two drafts hold their images by the same rules.
import { MAX_FILES, type AttachedFile } from "./records";

/** Attachments are removed by id; images taken in the same millisecond still get distinct ids. */
function nextAttachmentId(time: number, taken: readonly AttachedFile[]): string {
  let id = time;
  while (taken.some((file) => file.id === String(id))) id += 1;
  return String(id);
}

/** The draft with one image more, or the same draft when it holds the most already. */
export function withImage<S extends { attachedFiles: AttachedFile[] }>(draft: S, base64: string, name: string, type: string, size: number): S {
  if (draft.attachedFiles.length >= MAX_FILES) return draft;
  const id = nextAttachmentId(Date.now(), draft.attachedFiles);
  return { ...draft, attachedFiles: [...draft.attachedFiles, { id, name, type, base64, size }] };
}

/** The file's content as base64, without the data-URL prefix. */
export async function readAsBase64(file: File): Promise<string> {
  const dataUrl = await new Promise<string>((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(file);
  });
  return dataUrl.substring(dataUrl.indexOf(",") + 1);
}
