// The assistant's settings: sensitivity or take length, the AI context, and the raw values.
// Every change is stored and sent at once, also while a slider is dragged.
import { useState } from "react";
import { Button } from "@/kit/button";
import { cn } from "@/kit/cn";
import { Select, SelectContent, SelectGroup, SelectItem, SelectLabel, SelectTrigger, SelectValue } from "@/kit/select";
import { Slider } from "@/kit/slider";
import { Switch } from "@/kit/switch";
import { PROMPT_TEMPLATES, getPromptTemplateById } from "@/chat/prompt-templates";
import { PRESET_ORDER, SENSITIVITY_PRESETS, activePreset, maxDurationMinutes, resetToDefaults, silenceSecondsText, type VadConfig } from "../vad-config";
import { Collapsible } from "./collapsible";

export interface SettingsPanelProps {
  vadConfig: VadConfig;
  updateVadConfiguration: (config: VadConfig) => void;
  useSystemPrompt: boolean;
  setUseSystemPrompt: (on: boolean) => void;
  contextContent: string;
  setContextContent: (text: string) => void;
}

function SliderRow(props: { label: string; value: string; min: number; max: number; step: number; at: number; onChange: (v: number) => void; note?: string }) {
  return (
    <div className="flex flex-col gap-1.5">
      <div className="flex justify-between text-xs">
        <span>{props.label}</span>
        <span className="text-muted-foreground">{props.value}</span>
      </div>
      <Slider
        aria-label={props.label}
        min={props.min}
        max={props.max}
        step={props.step}
        value={[props.at]}
        onValueChange={([v]) => v !== undefined && props.onChange(v)}
      />
      {props.note && <span className="text-muted-foreground text-[10px]">{props.note}</span>}
    </div>
  );
}

export function SettingsPanel(props: SettingsPanelProps) {
  const { vadConfig: config, updateVadConfiguration: update } = props;
  const automatic = config.enabled;
  const preset = activePreset(config);
  // The chooser always returns to its placeholder after a template is copied.
  const [templateChoice, setTemplateChoice] = useState("");

  return (
    <Collapsible title="Settings">
      <div className="flex flex-col gap-2">
        <h4 className="text-xs font-semibold">Recording</h4>
        {automatic ? (
          <div className="flex flex-col gap-1.5">
            <span className="text-xs">Speech Sensitivity</span>
            <div className="flex gap-1">
              {PRESET_ORDER.map((key) => (
                <Button
                  key={key}
                  size="sm"
                  variant={preset === key ? "default" : "outline"}
                  aria-pressed={preset === key}
                  onClick={() =>
                    update({
                      ...config,
                      sensitivity_rms: SENSITIVITY_PRESETS[key].sensitivity_rms,
                      noise_gate_threshold: SENSITIVITY_PRESETS[key].noise_gate_threshold,
                    })
                  }
                >
                  {SENSITIVITY_PRESETS[key].label}
                </Button>
              ))}
            </div>
            <span className="text-muted-foreground text-[10px]">
              {preset === "custom" ? "Custom sensitivity values" : SENSITIVITY_PRESETS[preset].description}
            </span>
          </div>
        ) : (
          <SliderRow
            label="Max Recording Duration"
            value={`${maxDurationMinutes(config)} min`}
            min={1}
            max={3}
            step={0.5}
            at={config.max_recording_duration_secs / 60}
            onChange={(v) => update({ ...config, max_recording_duration_secs: Math.round(v * 60) })}
          />
        )}
      </div>

      <div className="flex flex-col gap-2">
        <h4 className="text-xs font-semibold">AI Context</h4>
        <div className="flex items-center justify-between gap-2">
          <div className="flex flex-col">
            <span className="text-xs">Use System Prompt</span>
            <span className="text-muted-foreground text-[10px]">
              {props.useSystemPrompt ? "Using default prompt from settings" : "Using custom context below"}
            </span>
          </div>
          <Switch aria-label="Use System Prompt" checked={props.useSystemPrompt} onCheckedChange={props.setUseSystemPrompt} />
        </div>
        {!props.useSystemPrompt && (
          <>
            <Select
              value={templateChoice}
              onValueChange={(id) => {
                const chosen = getPromptTemplateById(id);
                if (chosen) props.setContextContent(chosen.prompt);
                setTemplateChoice("");
              }}
            >
              <SelectTrigger size="sm" aria-label="Templates">
                <SelectValue placeholder="Templates" />
              </SelectTrigger>
              <SelectContent>
                <SelectGroup>
                  <SelectLabel>Quick-fill a template</SelectLabel>
                  {PROMPT_TEMPLATES.map((t) => (
                    <SelectItem key={t.id} value={t.id}>
                      {t.name}
                    </SelectItem>
                  ))}
                </SelectGroup>
              </SelectContent>
            </Select>
            <textarea
              aria-label="Custom context"
              className={cn("border-input min-h-24 rounded-md border bg-transparent p-2 text-xs")}
              placeholder="Enter custom system prompt and context..."
              value={props.contextContent}
              onChange={(e) => props.setContextContent(e.target.value)}
            />
          </>
        )}
      </div>

      <Collapsible title="Advanced Settings">
        {automatic && (
          <>
            <SliderRow
              label="Speech Sensitivity (Raw)"
              value={(config.sensitivity_rms * 1000).toFixed(1)}
              min={1}
              max={20}
              step={0.5}
              at={config.sensitivity_rms * 1000}
              onChange={(v) => update({ ...config, sensitivity_rms: v / 1000 })}
            />
            <SliderRow
              label="Silence Duration"
              value={silenceSecondsText(config)}
              min={20}
              max={180}
              step={5}
              at={config.silence_chunks}
              onChange={(v) => update({ ...config, silence_chunks: Math.round(v) })}
              note="How long to wait after speech stops"
            />
          </>
        )}
        <SliderRow
          label="Noise Gate"
          value={(config.noise_gate_threshold * 1000).toFixed(1)}
          min={0}
          max={10}
          step={0.1}
          at={config.noise_gate_threshold * 1000}
          onChange={(v) => update({ ...config, noise_gate_threshold: v / 1000 })}
          note="Filters background noise"
        />
        <Button size="sm" variant="outline" onClick={() => update(resetToDefaults(config))}>
          Reset to Defaults
        </Button>
      </Collapsible>
    </Collapsible>
  );
}
