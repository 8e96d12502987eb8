// The entry of index.html, the page of the bar ("/") and of the area-selection windows. The bar's
// code is asked for as soon as this module runs, beside React's start, instead of when the route
// first renders; a selection window never loads it.
import { currentWindowLabel } from "@/shell/bridge";
import { windowKind } from "./window-kind";
import { startWindow } from "./start-window";

if (windowKind(currentWindowLabel()).kind === "selection") startWindow({});
else
  void import("@/overlay/app").then(
    ({ App }) => startWindow({ OverlayBar: App }),
    () => startWindow({}), // the route tries again when it renders
  );
