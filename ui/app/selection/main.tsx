// The selection windows' own entry: a small page that loads none of the application, so a
// prepared window is ready at once and a window opened for a capture is quickly.
import { StrictMode } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { currentWindowLabel } from "@/shell/bridge";
import { windowKind } from "../window-kind";
import { SelectionPage } from "./selection-page";
import "./selection.css";

const kind = windowKind(currentWindowLabel());
const root = createRoot(document.getElementById("root")!);
// Rendered while the script runs, so the page listens for its capture as soon as it is loaded.
flushSync(() =>
  root.render(
    <StrictMode>
      <SelectionPage monitorIndex={kind.kind === "selection" ? kind.monitorIndex : 0} />
    </StrictMode>,
  ),
);
