// What a window shows, decided by its label.

export type WindowKind = { kind: "selection"; monitorIndex: number } | { kind: "routed"; overlayBar: boolean };

const SELECTION_PREFIX = "capture-overlay-";

export function windowKind(label: string): WindowKind {
  if (label.startsWith(SELECTION_PREFIX)) {
    const index = Number.parseInt(label.split("-")[2] ?? "", 10);
    return { kind: "selection", monitorIndex: Number.isNaN(index) ? 0 : index };
  }
  return { kind: "routed", overlayBar: label === "main" };
}
