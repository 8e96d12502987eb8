// The bar's own keys while its window has focus: the platform modifier (Control here, Command
// on macOS) with Enter opens or closes the panel, with an arrow key moves the window.
import { useEffect, useRef } from "react";
import { isMacOS } from "@/shell/platform";
import { invoke } from "@/shell/bridge";

const MOVE_STEP = 20;

const arrowDirections: Record<string, "up" | "down" | "left" | "right"> = {
  ArrowUp: "up",
  ArrowDown: "down",
  ArrowLeft: "left",
  ArrowRight: "right",
};

export function onlyPlatformModifier(event: KeyboardEvent, mac: boolean): boolean {
  if (event.altKey || event.shiftKey || event.isComposing) return false;
  return mac ? event.metaKey && !event.ctrlKey : event.ctrlKey && !event.metaKey;
}

export function useOverlayKeys(togglePanel: () => void) {
  const toggle = useRef(togglePanel);
  toggle.current = togglePanel;

  useEffect(() => {
    const mac = isMacOS();
    const onKeyDown = (event: KeyboardEvent) => {
      if (!onlyPlatformModifier(event, mac)) return;
      if (event.key === "Enter") {
        event.preventDefault();
        event.stopPropagation();
        if (!event.repeat) toggle.current();
        return;
      }
      const direction = arrowDirections[event.key];
      if (!direction) return;
      event.preventDefault();
      event.stopPropagation();
      invoke("move_window", { direction, step: MOVE_STEP }).catch((error) => console.error("Failed to move the overlay:", error));
    };
    window.addEventListener("keydown", onKeyDown, true);
    return () => window.removeEventListener("keydown", onKeyDown, true);
  }, []);
}
