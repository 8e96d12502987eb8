// The composer's screenshot button: the whole screen or a selected area, by the screenshot
// settings.
import { Loader2Icon, MonitorIcon, MousePointerIcon } from "lucide-react";
import { Button } from "@/kit/button";
import type { ScreenshotConfig } from "@/settings/stored-values";
import { MAX_FILES, type AttachedFile } from "../records";

function screenshotTooltip(config: ScreenshotConfig, attached: number, disabled: boolean): string {
  if (disabled) return "Screenshot not supported by current AI provider";
  return `${config.enabled ? "Screenshot" : "Selection"} mode (${config.mode}) - ${attached}/${MAX_FILES} files`;
}

export function ChatScreenshot({
  screenshotConfiguration,
  attachedFiles,
  isLoading,
  captureScreenshot,
  isScreenshotLoading,
  disabled,
}: {
  screenshotConfiguration: ScreenshotConfig;
  attachedFiles: AttachedFile[];
  isLoading: boolean;
  captureScreenshot: () => void;
  isScreenshotLoading: boolean;
  disabled: boolean;
}) {
  const tooltip = screenshotTooltip(screenshotConfiguration, attachedFiles.length, disabled);
  return (
    <Button
      variant="outline"
      size="icon"
      title={tooltip}
      aria-label={tooltip}
      onClick={captureScreenshot}
      disabled={attachedFiles.length >= MAX_FILES || isLoading || isScreenshotLoading || disabled}
    >
      {isScreenshotLoading ? <Loader2Icon className="animate-spin" /> : screenshotConfiguration.enabled ? <MonitorIcon /> : <MousePointerIcon />}
    </Button>
  );
}
