// What every window's entry does once its page loads: the window's label decides what it shows
// (an area-selection window its overlay, every other window the routed UI), and the routed UI
// gets the theme and the application context around it.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { currentWindowLabel } from "@/shell/bridge";
import { windowKind } from "./window-kind";
import { AppRoutes, LAZY_PAGES, type RoutePages } from "./routes";
import { SelectionOverlay } from "./selection/selection-overlay";
import { ThemeProvider } from "./theme/theme-provider";
import { AppProvider } from "./context/app-context";
import { installDragRegions } from "./layout/drag-region";
import "./global.css";

/** `loaded`: the pages this entry brings with it, in place of their lazy loaders. */
export function startWindow(loaded: Partial<RoutePages>) {
  const kind = windowKind(currentWindowLabel());
  document.documentElement.classList.toggle("assistant-overlay", kind.kind === "routed" && kind.overlayBar);

  const root = createRoot(document.getElementById("root")!);
  if (kind.kind === "selection") {
    root.render(
      <StrictMode>
        <SelectionOverlay monitorIndex={kind.monitorIndex} />
      </StrictMode>,
    );
    return;
  }
  installDragRegions();
  root.render(
    <StrictMode>
      <ThemeProvider>
        <AppProvider>
          <AppRoutes pages={{ ...LAZY_PAGES, ...loaded }} />
        </AppProvider>
      </ThemeProvider>
    </StrictMode>,
  );
}
