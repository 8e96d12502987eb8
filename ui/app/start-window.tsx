// What the entry of every routed window (the bar, the dashboard) does once its page loads: the
// routed UI, with the theme and the application context around it. The area-selection windows
// have a page of their own (selection/main.tsx).
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { currentWindowLabel, followOpaqueSurfaces } from "@/shell/bridge";
import { windowKind } from "./window-kind";
import { AppRoutes, LAZY_PAGES, type RoutePages } from "./routes";
import { ThemeProvider } from "@/kit/theme/theme-provider";
import { AppProvider } from "@/settings/app-context";
import { PROVIDER_CATALOGUE } from "@/ai/provider-catalogue";
import { installDragRegions } from "./layout/drag-region";
import "./global.css";

/** `loaded`: the pages this entry brings with it, in place of their lazy loaders. */
export function startWindow(loaded: Partial<RoutePages>) {
  const kind = windowKind(currentWindowLabel());
  document.documentElement.classList.toggle("assistant-overlay", kind.kind === "routed" && kind.overlayBar);
  followOpaqueSurfaces((opaque) => document.documentElement.classList.toggle("opaque-surfaces", opaque));

  const root = createRoot(document.getElementById("root")!);
  installDragRegions();
  root.render(
    <StrictMode>
      <ThemeProvider>
        <AppProvider catalogue={PROVIDER_CATALOGUE}>
          <AppRoutes pages={{ ...LAZY_PAGES, ...loaded }} />
        </AppProvider>
      </ThemeProvider>
    </StrictMode>,
  );
}
