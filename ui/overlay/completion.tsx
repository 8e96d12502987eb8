// The bar's panel: the chat view (the ask panel with the controls beside its field) or the
// system-audio view.
import { ArrowLeftIcon, HeadphonesIcon } from "lucide-react";
import { Button } from "@/kit/button";
import { SystemAudio } from "@/audio/panel/system-audio";
import { OverlayAudio } from "@/audio/voice/overlay-audio";
import type { SystemAudioResult } from "@/audio/use-system-audio";
import { Files } from "@/chat/ask-panel/files";
import { Input } from "@/chat/ask-panel/input";
import type { CompletionResult } from "@/chat/use-completion";

export interface CompletionProps {
  completion: CompletionResult;
  isHidden: boolean;
  systemAudio: SystemAudioResult;
  audioView: boolean;
  onShowAudio: () => void;
  onShowChat: () => void;
}

export function Completion({ completion, isHidden, systemAudio, audioView, onShowAudio, onShowChat }: CompletionProps) {
  if (audioView) {
    return (
      <div className="flex min-h-0 flex-1 flex-col gap-2">
        <div className="flex items-center gap-2">
          <Button size="sm" variant="ghost" onClick={onShowChat}>
            <ArrowLeftIcon />
            Back to chat
          </Button>
          <h2 className="text-sm font-semibold">System audio</h2>
        </div>
        <SystemAudio {...systemAudio} />
      </div>
    );
  }
  const controls = (
    <>
      <OverlayAudio
        micOpen={completion.micOpen}
        setMicOpen={completion.setMicOpen}
        enableVAD={completion.enableVAD}
        setEnableVAD={completion.setEnableVAD}
        submit={completion.submit}
        setState={completion.setState}
      />
      <Button size="sm" variant="ghost" onClick={onShowAudio}>
        <HeadphonesIcon />
        System audio
      </Button>
      <Files
        attachedFiles={completion.attachedFiles}
        removeFile={completion.removeFile}
        onRemoveAllFiles={completion.onRemoveAllFiles}
        isLoading={completion.isLoading}
        isFilesPopoverOpen={completion.isFilesPopoverOpen}
        setIsFilesPopoverOpen={completion.setIsFilesPopoverOpen}
      />
    </>
  );
  return <Input {...completion} isHidden={isHidden} controls={controls} />;
}
