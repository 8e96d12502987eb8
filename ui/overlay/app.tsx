// The overlay bar: the toolbar and, below it, the panel with the ask panel. The window takes one
// of four sizes from what is shown, and the native side is asked to resize whenever that changes.
import { useCallback, useEffect, useRef, useState } from "react";
import { ErrorBoundary } from "react-error-boundary";
import { Card } from "@/app/kit/card";
import { ErrorLayout } from "@/app/layout/error-layout";
import { useCompletion } from "@/chat/use-completion";
import { invoke } from "@/shell/bridge";
import { Completion } from "./completion";
import { overlayLayout } from "./layout";
import { OverlayToolbar } from "./overlay-toolbar";
import { useOverlayApp } from "./use-overlay-app";
import { useOverlayKeys } from "./use-overlay-keys";

function Bar() {
  useOverlayApp();
  const [panelOpen, setPanelOpen] = useState(false);
  const toggleRef = useRef<HTMLButtonElement | null>(null);

  const openChat = useCallback(() => setPanelOpen(true), []);
  const engine = useCompletion(openChat);
  const { setEnableVAD, setMicOpen } = engine;

  const panelOpenNow = useRef(panelOpen);
  panelOpenNow.current = panelOpen;
  const togglePanel = useCallback(() => {
    if (!panelOpenNow.current) {
      openChat();
      return;
    }
    setEnableVAD(false);
    setMicOpen(false);
    setPanelOpen(false);
    toggleRef.current?.focus();
  }, [openChat, setEnableVAD, setMicOpen]);

  const replyOpen = engine.isPopoverOpen;
  const layout = overlayLayout({
    panelOpen,
    replyOpen,
    audioView: false,
    keepEngaged: engine.keepEngaged,
    micOpen: engine.micOpen,
    messageHistoryOpen: engine.messageHistoryOpen,
    isFilesPopoverOpen: engine.isFilesPopoverOpen,
    response: engine.response,
  });

  // The panel opens by itself when an answer, the microphone or a first attachment appears; only
  // the user closes it, so what is already showing never reopens it.
  const hasFiles = engine.attachedFiles.length > 0;
  const micOpen = engine.micOpen;
  const shown = useRef({ replyOpen, micOpen, hasFiles });
  useEffect(() => {
    const before = shown.current;
    shown.current = { replyOpen, micOpen, hasFiles };
    if ((replyOpen && !before.replyOpen) || (micOpen && !before.micOpen) || (hasFiles && !before.hasFiles)) {
      setPanelOpen(true);
    }
  }, [replyOpen, micOpen, hasFiles]);

  useEffect(() => {
    invoke("resize_overlay", { layout }).catch((error) => console.error("Failed to resize the overlay:", error));
  }, [layout]);

  const inputRef = engine.inputRef;
  useEffect(() => {
    if (panelOpen) inputRef.current?.focus();
  }, [panelOpen, inputRef]);

  useOverlayKeys(togglePanel);

  const onDashboard = useCallback(() => {
    invoke("open_dashboard").catch((error) => console.error("Failed to open dashboard:", error));
  }, []);

  return (
    <div className="flex h-full w-full flex-col items-center gap-2 p-1" data-layout={layout}>
      <OverlayToolbar
        panelOpen={panelOpen}
        recording={false}
        recordingBusy={false}
        toggleRef={toggleRef}
        onDashboard={onDashboard}
        onTogglePanel={togglePanel}
      />
      {panelOpen && (
        <Card id="zorvek-panel" role="region" aria-label="Ask Zorvek" className="flex min-h-0 w-full flex-1 flex-col gap-2 p-3">
          <Completion completion={engine} isHidden={false} />
        </Card>
      )}
    </div>
  );
}

export function App() {
  return (
    <ErrorBoundary fallback={<ErrorLayout isCompact />} resetKeys={["app-error"]} onReset={() => console.log("Reset")}>
      <Bar />
    </ErrorBoundary>
  );
}
