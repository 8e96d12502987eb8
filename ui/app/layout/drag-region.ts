// Elements marked `data-drag-region` move their window: a primary-button press on one asks the
// shell to start a window drag, which then follows the pointer until release.
import { invoke } from "@/shell/bridge";

const START_DRAGGING = "plugin:window|start_dragging";

function isDragPress(event: MouseEvent): boolean {
  if (event.button !== 0 || event.detail > 1) return false; // a double click is not a drag
  const target = event.target;
  return target instanceof Element && target.closest("[data-drag-region]") !== null;
}

export function installDragRegions(doc: Document = document): () => void {
  const onMouseDown = (event: MouseEvent) => {
    if (!isDragPress(event)) return;
    event.preventDefault();
    invoke(START_DRAGGING).catch((error) => console.error("Failed to start dragging:", error));
  };
  doc.addEventListener("mousedown", onMouseDown);
  return () => doc.removeEventListener("mousedown", onMouseDown);
}
