// The page "/audio": which microphone the voice features use and which output the system-audio
// assistant listens to.
import { useCallback, useEffect, useRef, useState } from "react";
import { RefreshCwIcon } from "lucide-react";
import { useAudioDevices } from "@/settings/audio-devices";
import type { SelectedAudioDevices } from "@/settings/stored-values";
import { Button } from "@/kit/button";
import { Card, CardContent } from "@/kit/card";
import { cn } from "@/kit/cn";
import { Header } from "@/kit/header";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/kit/select";
import { PageLayout } from "@/kit/layouts/page-layout";
import { getPlatform } from "@/shell/platform";
import { invoke } from "@/shell/bridge";
import { deviceLabel, getOsInstructions, keepDeviceFields, reconcileSelection, type AudioDevice } from "./devices";

const CONFIRMATION_MS = 3000;

type Kind = "input" | "output";

const TEXTS: Record<
  Kind,
  {
    title: string;
    description: string;
    loading: string;
    empty: string;
    refresh: string;
    changed: string;
    hint: string;
    hintMore: string;
    tip: string;
  }
> = {
  input: {
    title: "Microphone",
    description: "Select your microphone for voice input and speech-to-text. If issues occur, adjust your system's default microphone in OS settings.",
    loading: "Loading microphones...",
    empty: "No microphones found",
    refresh: "Refresh microphone list",
    changed: "✓ Microphone changed successfully!",
    hint: "⚠️ Click the refresh button to load your microphone devices.",
    hintMore: "If this doesn't work, try changing your default microphone in your system settings.",
    tip: " When you select a microphone, the app will immediately switch to that device. You can verify by hovering over the microphone button in the main interface - it will show the active device name.",
  },
  output: {
    title: "System Audio",
    description: "Select the output device to capture system sounds and application audio. If issues occur, set the correct default output in OS settings.",
    loading: "Loading output devices...",
    empty: "No output devices found",
    refresh: "Refresh output device list",
    changed: "✓ Output device changed successfully!",
    hint: "⚠️ Click the refresh button to load your system audio devices.",
    hintMore: "If this doesn't work, try changing your default system audio output in your system settings.",
    tip: " System audio capture allows you to record audio playing through your speakers or headphones. This is useful for capturing conversation audio or system sounds along with your voice.",
  },
};

function DeviceBlock({
  kind,
  devices,
  loading,
  chosenId,
  confirmed,
  onRefresh,
  onChoose,
}: {
  kind: Kind;
  devices: AudioDevice[];
  loading: boolean;
  chosenId: string;
  confirmed: string | null;
  onRefresh: () => void;
  onChoose: (id: string) => void;
}) {
  const t = TEXTS[kind];
  const chosen = devices.find((d) => d.id === chosenId);
  const shown = loading ? t.loading : devices.length === 0 ? t.empty : chosen ? deviceLabel(chosen) : undefined;
  return (
    <section aria-label={t.title} className="flex flex-col gap-3">
      <Header title={t.title} description={t.description} />
      <Card className="py-4">
        <CardContent className="flex flex-col gap-3">
          <div className="flex items-center gap-2">
            <Select value={chosen ? chosen.id : ""} onValueChange={onChoose} disabled={loading || devices.length === 0}>
              <SelectTrigger aria-label={t.title} className="w-full max-w-md">
                <SelectValue placeholder={shown}>{shown}</SelectValue>
              </SelectTrigger>
              <SelectContent>
                {devices.map((d) => (
                  <SelectItem key={d.id} value={d.id}>
                    {deviceLabel(d)}
                  </SelectItem>
                ))}
              </SelectContent>
            </Select>
            <Button size="icon" variant="outline" aria-label={t.refresh} title={t.refresh} disabled={loading} onClick={onRefresh}>
              <RefreshCwIcon className={cn(loading && "animate-spin")} />
            </Button>
          </div>
          {confirmed !== null && (
            <div role="status" className="text-sm text-green-600">
              <p>{t.changed}</p>
              <p>{`Using: ${confirmed || "Unknown device"}`}</p>
            </div>
          )}
          {!loading && devices.length === 0 && (
            <div className="text-muted-foreground text-sm">
              <p>
                <strong>{t.hint}</strong>
              </p>
              <p>{t.hintMore}</p>
            </div>
          )}
          <p className="text-muted-foreground text-xs">
            {"💡 "}
            <strong>Tip:</strong>
            {t.tip}
          </p>
        </CardContent>
      </Card>
    </section>
  );
}

function AudioSelection() {
  const [selectedAudioDevices, setSelectedAudioDevices] = useAudioDevices();
  const [inputs, setInputs] = useState<AudioDevice[]>([]);
  const [outputs, setOutputs] = useState<AudioDevice[]>([]);
  const [loading, setLoading] = useState(false);
  const [confirmation, setConfirmation] = useState<{ kind: Kind; name: string } | null>(null);
  const selection = useRef(selectedAudioDevices);
  selection.current = selectedAudioDevices;

  const choose = useCallback(
    (next: SelectedAudioDevices) => {
      selection.current = next;
      setSelectedAudioDevices(next);
    },
    [setSelectedAudioDevices],
  );

  const load = useCallback(async () => {
    setLoading(true);
    try {
      const [inputList, outputList] = await Promise.all([invoke("get_input_devices"), invoke("get_output_devices")]);
      const ins = keepDeviceFields(inputList);
      const outs = keepDeviceFields(outputList);
      setInputs(ins);
      setOutputs(outs);
      const replaced = reconcileSelection(selection.current, ins, outs);
      if (replaced) choose(replaced);
    } catch (error) {
      console.error("Error loading audio devices:", error);
    } finally {
      setLoading(false);
    }
  }, [choose]);

  useEffect(() => {
    void load();
  }, [load]);

  useEffect(() => {
    if (!confirmation) return;
    const timer = setTimeout(() => setConfirmation(null), CONFIRMATION_MS);
    return () => clearTimeout(timer);
  }, [confirmation]);

  const onChoose = (kind: Kind) => (id: string) => {
    const device = (kind === "input" ? inputs : outputs).find((d) => d.id === id);
    if (!device) return;
    choose({ ...selection.current, [kind]: { id: device.id, name: device.name } });
    setConfirmation({ kind, name: device.name });
  };

  return (
    <div className="flex flex-col gap-6">
      {(["input", "output"] as const).map((kind) => (
        <DeviceBlock
          key={kind}
          kind={kind}
          devices={kind === "input" ? inputs : outputs}
          loading={loading}
          chosenId={selectedAudioDevices[kind].id}
          confirmed={confirmation?.kind === kind ? confirmation.name : null}
          onRefresh={() => void load()}
          onChoose={onChoose(kind)}
        />
      ))}
    </div>
  );
}

export function Audio() {
  const paths = getOsInstructions(getPlatform());
  return (
    <PageLayout title="Audio Settings" description="Configure your audio input and output devices for voice interaction and system audio capture.">
      <AudioSelection />
      <div className="text-muted-foreground flex flex-col gap-2 text-sm">
        <p>
          <strong>⚠️ If selected devices don't work:</strong> Please verify your default system audio settings. Go to
          <strong>{` ${paths.microphone}`}</strong> for microphone and<strong>{` ${paths.output}`}</strong> for speakers/headphones. Ensure the correct devices
          are set as default in your operating system.
        </p>
        <p>
          <strong>Note:</strong> If the selected device fails or is unavailable, Zorvek will automatically fall back to your system's default audio devices.
        </p>
      </div>
    </PageLayout>
  );
}
