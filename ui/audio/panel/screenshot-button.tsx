// Captures the screen to go with the next transcription, and shows what is attached.
import { useState } from "react";
import { CameraIcon, Loader2Icon, XIcon } from "lucide-react";
import { Button } from "@/kit/button";
import { invoke } from "@/shell/bridge";

export function ScreenshotButton({ setScreenshot }: { setScreenshot: (image: string | null) => void }) {
  const [busy, setBusy] = useState(false);
  const capture = async () => {
    setBusy(true);
    try {
      setScreenshot(await invoke<string>("capture_to_base64"));
    } catch (error) {
      console.error("Failed to capture screenshot:", error);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Button size="sm" variant="ghost" title="Capture screenshot to include with transcription" disabled={busy} onClick={() => void capture()}>
      {busy ? <Loader2Icon className="animate-spin" /> : <CameraIcon />}
      Screenshot
    </Button>
  );
}

export function ScreenshotPreview({ image, onRemove }: { image: string; onRemove: () => void }) {
  return (
    <div className="flex items-center gap-2 rounded-md border p-1.5">
      <img src={`data:image/png;base64,${image}`} alt="Attached screenshot" className="h-10 w-16 rounded object-cover" />
      <div className="flex flex-col text-xs">
        <span className="font-medium">Screenshot attached</span>
        <span className="text-muted-foreground">Will be sent with next transcription</span>
      </div>
      <Button size="icon" variant="ghost" aria-label="Remove screenshot" className="ml-auto" onClick={onRemove}>
        <XIcon />
      </Button>
    </div>
  );
}
