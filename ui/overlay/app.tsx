// The overlay bar: the toolbar and, below it, the panel with the ask panel. The window takes one
// of four sizes from what is shown, and the native side is asked to resize whenever that changes.
import { useCallback, useEffect, useRef, useState } from "react";
import { ErrorBoundary } from "react-error-boundary";
import { Card } from "@/kit/card";
import { ErrorLayout } from "@/kit/layouts/error-layout";
import { useCompletion } from "@/chat/use-completion";
import { invoke } from "@/shell/bridge";
import { Completion } from "./completion";
import { overlayLayout } from "./layout";
import { OverlayToolbar } from "./overlay-toolbar";
import { useOverlayApp } from "./use-overlay-app";
import { useOverlayKeys } from "./use-overlay-keys";

function Bar() {
  const { systemAudio } = useOverlayApp();
  const [panelOpen, setPanelOpen] = useState(false);
  const [audioView, setAudioView] = useState(false);
  const [recordingBusy, setRecordingBusy] = useState(false);
  const toggleRef = useRef<HTMLButtonElement | null>(null);

  const openChat = useCallback(() => {
    setAudioView(false);
    setPanelOpen(true);
  }, []);
  const engine = useCompletion(openChat);
  const { setEnableVAD, setMicOpen } = engine;
  const showAudio = useCallback(() => {
    setEnableVAD(false);
    setMicOpen(false);
    setAudioView(true);
  }, [setEnableVAD, setMicOpen]);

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
    audioView,
    keepEngaged: engine.keepEngaged,
    micOpen: engine.micOpen,
    messageHistoryOpen: engine.messageHistoryOpen,
    isFilesPopoverOpen: engine.isFilesPopoverOpen,
    response: engine.response,
  });

  // The panel opens by itself when an answer, the microphone, a first attachment or the
  // system-audio assistant asking for attention appears; only the user closes it, so what is
  // already showing never reopens it.
  const hasFiles = engine.attachedFiles.length > 0;
  const micOpen = engine.micOpen;
  const audioNeedsAttention = systemAudio.isPopoverOpen && (systemAudio.setupRequired || systemAudio.error !== "");
  const shown = useRef({ replyOpen, micOpen, hasFiles, audioNeedsAttention });
  useEffect(() => {
    const before = shown.current;
    shown.current = { replyOpen, micOpen, hasFiles, audioNeedsAttention };
    if (audioNeedsAttention && !before.audioNeedsAttention) setAudioView(true);
    if (micOpen && !before.micOpen) setAudioView(false);
    if (
      (replyOpen && !before.replyOpen) ||
      (micOpen && !before.micOpen) ||
      (hasFiles && !before.hasFiles) ||
      (audioNeedsAttention && !before.audioNeedsAttention)
    ) {
      setPanelOpen(true);
    }
  }, [replyOpen, micOpen, hasFiles, audioNeedsAttention]);

  const recording = (systemAudio.capturing && !systemAudio.isContinuousMode) || systemAudio.isRecordingInContinuousMode;
  const busy = useRef(false);
  const audioNow = useRef(systemAudio);
  audioNow.current = systemAudio;
  const recordingNow = useRef(recording);
  recordingNow.current = recording;
  const toggleRecording = useCallback(async () => {
    if (busy.current) return;
    busy.current = true;
    setRecordingBusy(true);
    try {
      const audio = audioNow.current;
      if (audio.isRecordingInContinuousMode) {
        showAudio();
        setPanelOpen(true);
        await audio.manualStopAndSend();
      } else if (recordingNow.current) await audio.stopCapture();
      else if (audio.capturing) await audio.startContinuousRecording();
      else await audio.startCapture(true);
    } catch (error) {
      console.error("Failed to toggle system audio recording:", error);
    } finally {
      busy.current = false;
      setRecordingBusy(false);
    }
  }, [showAudio]);

  useEffect(() => {
    invoke("resize_overlay", { layout }).catch((error) => console.error("Failed to resize the overlay:", error));
  }, [layout]);

  const inputRef = engine.inputRef;
  useEffect(() => {
    if (panelOpen && !audioView) inputRef.current?.focus();
  }, [panelOpen, audioView, inputRef]);

  useOverlayKeys(togglePanel);

  const onDashboard = useCallback(() => {
    invoke("open_dashboard").catch((error) => console.error("Failed to open dashboard:", error));
  }, []);

  return (
    <div className="flex h-full w-full flex-col items-center gap-2 p-1" data-layout={layout}>
      <OverlayToolbar
        panelOpen={panelOpen}
        recording={recording}
        recordingBusy={recordingBusy}
        toggleRef={toggleRef}
        onDashboard={onDashboard}
        onTogglePanel={togglePanel}
        onToggleRecording={() => void toggleRecording()}
      />
      {panelOpen && (
        <Card id="zorvek-panel" role="region" aria-label="Ask Zorvek" className="flex min-h-0 w-full flex-1 flex-col gap-2 p-3">
          <Completion
            completion={engine}
            isHidden={false}
            systemAudio={systemAudio}
            audioView={audioView}
            onShowAudio={showAudio}
            onShowChat={() => setAudioView(false)}
          />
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
