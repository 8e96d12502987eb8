import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { currentWindowLabel, windowNeedsOpaqueSurfaces } from "@/shell/bridge";
import { windowKind } from "./window-kind";
import { AppRoutes } from "./routes";
import { SelectionOverlay } from "./selection/selection-overlay";
import { ThemeProvider } from "./theme/theme-provider";
import { AppProvider } from "./context/app-context";
import { installDragRegions } from "./layout/drag-region";
import "./global.css";

const kind = windowKind(currentWindowLabel());
document.documentElement.classList.toggle("assistant-overlay", kind.kind === "routed" && kind.overlayBar);
document.documentElement.classList.toggle("opaque-surfaces", windowNeedsOpaqueSurfaces());

const root = createRoot(document.getElementById("root")!);
if (kind.kind === "selection") {
  root.render(
    <StrictMode>
      <SelectionOverlay monitorIndex={kind.monitorIndex} />
    </StrictMode>,
  );
} else {
  installDragRegions();
  root.render(
    <StrictMode>
      <ThemeProvider>
        <AppProvider>
          <AppRoutes />
        </AppProvider>
      </ThemeProvider>
    </StrictMode>,
  );
}
