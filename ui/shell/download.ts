// Saving a file the page made: a download of a blob address, which the native side saves (a save
// dialog, or the download folder when the program runs under automation) and then reports with
// "download-finished" or "download-failed", each carrying the address it started from.
import { listen } from "./bridge";

const DOWNLOAD_FINISHED_EVENT = "download-finished";
const DOWNLOAD_FAILED_EVENT = "download-failed";

interface DownloadReport {
  uri: string;
  /** The file written, for "download-finished". */
  path?: string;
  /** Why it failed; "cancelled" when the user closed the save dialog. */
  error?: string;
}

/** Resolves with the path once the file is written; rejects with the reason when it is not. */
export async function downloadFile(name: string, content: Blob): Promise<string> {
  const uri = URL.createObjectURL(content);
  const stops: (() => void)[] = [];
  try {
    const written = new Promise<string>((resolve, reject) => {
      const ours = (report: DownloadReport | null) => report?.uri === uri;
      void listen<DownloadReport>(DOWNLOAD_FINISHED_EVENT, ({ payload }) => {
        if (ours(payload)) resolve(payload.path ?? name);
      }).then((stop) => stops.push(stop));
      void listen<DownloadReport>(DOWNLOAD_FAILED_EVENT, ({ payload }) => {
        if (ours(payload)) reject(new Error(payload.error || "Download failed"));
      }).then((stop) => stops.push(stop));
    });
    const link = document.createElement("a");
    link.href = uri;
    link.download = name;
    link.style.display = "none";
    document.body.appendChild(link);
    link.click();
    link.remove();
    return await written;
  } finally {
    stops.forEach((stop) => stop());
    URL.revokeObjectURL(uri);
  }
}
