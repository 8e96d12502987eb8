// The system-audio view of the bar's panel: everything here only shows the assistant's state and
// calls its operations.
import { useEffect, useState } from "react";
import { useSupportsImages } from "@/settings/image-support";
import { Button } from "@/kit/button";
import { ScrollArea } from "@/kit/scroll-area";
import type { SystemAudioResult } from "../use-system-audio";
import { HelpSection } from "./help-section";
import { ModeSwitcher } from "./mode-switcher";
import { PermissionFlow } from "./permission-flow";
import { QuickActions } from "./quick-actions";
import { RecordingPanel } from "./recording-panel";
import { ResultsSection } from "./results-section";
import { ScreenshotButton, ScreenshotPreview } from "./screenshot-button";
import { SettingsPanel } from "./settings-panel";

export function SystemAudio(props: SystemAudioResult) {
  const supportsImages = useSupportsImages();
  const [conversationView, setConversationView] = useState(false);
  const automatic = props.vadConfig.enabled;
  const hasAnswer = props.lastAIResponse !== "" || props.isAIProcessing;

  const open = props.isPopoverOpen;
  useEffect(() => {
    if (!open) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if ((event.metaKey || event.ctrlKey) && event.key.toLowerCase() === "k") {
        event.preventDefault();
        setConversationView((on) => !on);
      }
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [open]);

  return (
    <div className="flex min-h-0 flex-1 flex-col gap-2">
      <div className="flex items-center gap-2">
        {props.setupRequired ? (
          <h3 className="text-sm font-semibold">Setup Required</h3>
        ) : (
          <>
            <ModeSwitcher
              automatic={automatic}
              onChange={(enabled) => void props.updateVadConfiguration({ ...props.vadConfig, enabled })}
              disabled={props.isRecordingInContinuousMode || props.isProcessing || props.isAIProcessing}
            />
            <div className="ml-auto flex gap-1">
              {supportsImages && <ScreenshotButton setScreenshot={props.setScreenshot} />}
              <Button size="sm" variant="ghost" title="Start a new conversation" onClick={props.startNewConversation}>
                New
              </Button>
            </div>
          </>
        )}
      </div>
      <div ref={props.scrollAreaRef} className="min-h-0 flex-1">
        <ScrollArea className="h-full">
          <div className="flex flex-col gap-3 pr-2">
            {props.error && !props.setupRequired && (
              <div role="alert" className="border-destructive/50 text-destructive rounded-md border p-2 text-xs">
                <strong className="block">Error</strong>
                {props.error}
              </div>
            )}
            {props.setupRequired ? (
              <PermissionFlow onGranted={() => void props.startCapture(true)} onDenied={() => undefined} />
            ) : (
              <>
                {props.screenshot && <ScreenshotPreview image={props.screenshot} onRemove={() => props.setScreenshot(null)} />}
                <RecordingPanel
                  automatic={automatic}
                  isRecordingInContinuousMode={props.isRecordingInContinuousMode}
                  isProcessing={props.isProcessing}
                  isAIProcessing={props.isAIProcessing}
                  recordingProgress={props.recordingProgress}
                  maxSeconds={props.vadConfig.max_recording_duration_secs}
                  startContinuousRecording={() => void props.startContinuousRecording()}
                  manualStopAndSend={() => void props.manualStopAndSend()}
                  ignoreContinuousRecording={() => void props.ignoreContinuousRecording()}
                />
                <ResultsSection
                  lastTranscription={props.lastTranscription}
                  lastAIResponse={props.lastAIResponse}
                  isAIProcessing={props.isAIProcessing}
                  conversation={props.conversation}
                  conversationView={conversationView}
                  setConversationView={setConversationView}
                />
                <SettingsPanel
                  vadConfig={props.vadConfig}
                  updateVadConfiguration={(config) => void props.updateVadConfiguration(config)}
                  useSystemPrompt={props.useSystemPrompt}
                  setUseSystemPrompt={props.setUseSystemPrompt}
                  contextContent={props.contextContent}
                  setContextContent={props.setContextContent}
                />
                <HelpSection automatic={automatic} />
              </>
            )}
          </div>
        </ScrollArea>
      </div>
      {!props.setupRequired && hasAnswer && (
        <QuickActions
          actions={props.quickActions}
          onActionClick={(prompt) => void props.handleQuickActionClick(prompt)}
          onAddAction={props.addQuickAction}
          onRemoveAction={props.removeQuickAction}
          isManaging={props.isManagingQuickActions}
          setIsManaging={props.setIsManagingQuickActions}
          show={props.showQuickActions}
          setShow={props.setShowQuickActions}
        />
      )}
    </div>
  );
}
