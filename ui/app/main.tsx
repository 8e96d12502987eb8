import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { currentWindowLabel } from "@/shell/bridge";
import { windowKind } from "./window-kind";
import { AppRoutes } from "./routes";
import { SelectionOverlay } from "./selection-overlay";
import "./global.css";

const kind = windowKind(currentWindowLabel());
document.documentElement.classList.toggle("assistant-overlay", kind.kind === "routed" && kind.overlayBar);

const root = createRoot(document.getElementById("root")!);
root.render(
  <StrictMode>
    {kind.kind === "selection" ? <SelectionOverlay monitorIndex={kind.monitorIndex} /> : <AppRoutes />}
  </StrictMode>,
);
