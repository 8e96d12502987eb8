// What a screenshot request of the user does: the whole monitor or a selected area, sent at once
// with a fixed prompt or attached to the question being written; and whether typed questions
// carry the screen.
import { LaptopIcon, MousePointer2Icon } from "lucide-react";
import { storeTypedScreenshotPrompt, useScreenContextOnSend } from "@/settings/screenshot";
import type { ScreenshotConfig } from "@/settings/stored-values";
import { Header } from "@/kit/header";
import { InputField, NO_TEXT_ASSIST } from "@/kit/input-field";
import { Label } from "@/kit/label";
import { useTypedText } from "@/kit/use-typed-text";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/kit/select";
import { Switch } from "@/kit/switch";

export interface ScreenshotConfigsProps {
  screenshotConfiguration: ScreenshotConfig;
  handleScreenshotModeChange: (mode: ScreenshotConfig["mode"]) => void;
  handleScreenshotPromptChange: (prompt: string) => void;
  handleScreenshotEnabledChange: (enabled: boolean) => void;
}

const METHODS = [
  { value: "selection", label: "Selection Mode", icon: MousePointer2Icon },
  { value: "screenshot", label: "Screenshot Mode", icon: LaptopIcon },
] as const;

// Stored at every key, so a capture the bar takes at once asks with the prompt as the field shows
// it; this page renders the prompt when the typing pauses.
function AutoPromptField({ value, onChange }: { value: string; onChange: (text: string) => void }) {
  const typed = useTypedText(value, onChange, { store: storeTypedScreenshotPrompt });
  return <InputField id="screenshot-auto-prompt" placeholder="Enter prompt for automatic screenshot analysis..." {...NO_TEXT_ASSIST} {...typed} />;
}

export function ScreenshotConfigs({
  screenshotConfiguration: config,
  handleScreenshotModeChange,
  handleScreenshotPromptChange,
  handleScreenshotEnabledChange,
}: ScreenshotConfigsProps) {
  const [screenContextOnSend, setScreenContextOnSend] = useScreenContextOnSend();
  const method = config.enabled ? "screenshot" : "selection";
  const current = METHODS.find((m) => m.value === method)!;
  const auto = config.mode === "auto";

  return (
    <div className="flex flex-col gap-8">
      <section className="flex items-start justify-between gap-4">
        <Header title="Include screen with typed messages" description="Send a screenshot of the overlay’s display to your AI provider when you press Enter." />
        <Switch aria-label="Include screen with typed messages" checked={screenContextOnSend} onCheckedChange={setScreenContextOnSend} />
      </section>

      <section className="flex flex-col gap-3">
        <Header
          title="Capture Method"
          description={
            config.enabled
              ? "Screenshot Mode: Quickly capture the entire screen with one click."
              : "Selection Mode: Click and drag to select a specific area to capture."
          }
        />
        <Select value={method} onValueChange={(value) => handleScreenshotEnabledChange(value === "screenshot")}>
          <SelectTrigger className="w-full sm:w-72" aria-label="Capture Method">
            <SelectValue>
              <span className="flex items-center gap-2">
                <current.icon aria-hidden className="size-4" />
                {current.label}
              </span>
            </SelectValue>
          </SelectTrigger>
          <SelectContent>
            {METHODS.map((m) => (
              <SelectItem key={m.value} value={m.value}>
                <span className="flex items-center gap-2">
                  <m.icon aria-hidden className="size-4" />
                  {m.label}
                </span>
              </SelectItem>
            ))}
          </SelectContent>
        </Select>
      </section>

      <section className="flex flex-col gap-3">
        <Header
          title="Processing Mode"
          description={
            auto
              ? "Screenshots will be automatically submitted to AI using your custom prompt. No manual intervention required. only one screenshot can be submitted at a time."
              : "Screenshots will be captured and automatically added to your attached files. You can then submit them with your own prompt. you can capture multiple screenshots and submit them later."
          }
        />
        <Select value={auto ? "auto" : "manual"} onValueChange={(value) => handleScreenshotModeChange(value)}>
          <SelectTrigger className="w-full sm:w-72" aria-label="Processing Mode">
            <SelectValue>{auto ? "Auto Mode" : "Manual Mode"}</SelectValue>
          </SelectTrigger>
          <SelectContent>
            <SelectItem value="manual">Manual Mode</SelectItem>
            <SelectItem value="auto">Auto Mode</SelectItem>
          </SelectContent>
        </Select>
        {auto && (
          <div className="flex flex-col gap-2">
            <Label htmlFor="screenshot-auto-prompt">Auto Prompt</Label>
            <AutoPromptField value={config.autoPrompt} onChange={handleScreenshotPromptChange} />
            <p className="text-muted-foreground text-xs">This prompt will be used automatically when screenshots are taken</p>
          </div>
        )}
      </section>

      <p className="bg-muted text-muted-foreground rounded-md p-3 text-sm">
        💡 <strong>Tip:</strong>{" "}
        {config.enabled ? "Screenshot mode captures the full screen with one click." : "Selection mode lets you choose specific areas to capture."} Auto mode is
        great for quick analysis, manual mode gives you more control.
      </p>
    </div>
  );
}
