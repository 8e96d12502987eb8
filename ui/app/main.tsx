// The entry of index.html, the page of the bar ("/") and of the area-selection windows. The bar's
// code is asked for as soon as this module runs, so it loads while React starts instead of after
// the route's first render; a selection window never loads it.
import { lazy } from "react";
import { currentWindowLabel } from "@/shell/bridge";
import { windowKind } from "./window-kind";
import { startWindow } from "./start-window";

if (windowKind(currentWindowLabel()).kind === "selection") {
  startWindow({});
} else {
  const bar = import("@/overlay/app");
  startWindow({ OverlayBar: lazy(() => bar.then((m) => ({ default: m.App }))) });
}
