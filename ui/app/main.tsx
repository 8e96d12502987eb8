// The entry of index.html, the page of the bar ("/"). The bar's code is asked for as soon as this
// module runs, so it loads while React starts instead of after the route's first render.
import { lazy } from "react";
import { startWindow } from "./start-window";

const bar = import("@/overlay/app");
startWindow({ OverlayBar: lazy(() => bar.then((m) => ({ default: m.App }))) });
