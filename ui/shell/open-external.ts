import { invoke } from "@/shell/bridge";

/** Opens an address in the default browser; the web view itself never leaves the program. */
export function openExternal(url: string): void {
  invoke("plugin:opener|open_url", { url }).catch((error) => console.error("Failed to open URL:", error));
}
