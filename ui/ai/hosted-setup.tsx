// The home page's hosted-service section: the hosted model picker, what the chosen model accepts,
// and the switch that sends every request to the hosted service.
import { useEffect, useRef, useState } from "react";
import { CheckIcon, ChevronsUpDownIcon } from "lucide-react";
import { useHostedSwitch } from "@/settings/use-hosted-switch";
import { Badge } from "@/kit/badge";
import { Button } from "@/kit/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/kit/card";
import { Command, CommandEmpty, CommandGroup, CommandInput, CommandItem, CommandList } from "@/kit/command";
import { Popover, PopoverContent, PopoverTrigger } from "@/kit/popover";
import { Switch } from "@/kit/switch";
import type { HostedVariable } from "./hosted-access";
import { acceptsImages, groupModels, modelsDescription, modelsTitle, type Model } from "./hosted-models";
import { useHostedModels } from "./use-hosted-models";

const IMAGE_NOTE = "This model accepts both text and images as input and generates text responses.";
const TEXT_ONLY_NOTE =
  "⚠️ This model ONLY accepts text input. Do NOT upload images - they will not work with this model. Use a text+image→text model if you need image support.";

function ModelPicker({ models, loading, selected, onChoose }: { models: Model[]; loading: boolean; selected: Model | null; onChoose: (m: Model) => void }) {
  const [open, setOpen] = useState(false);
  const [filter, setFilter] = useState("");
  const listRef = useRef<HTMLDivElement>(null);
  const groups = groupModels(models, filter);

  useEffect(() => {
    if (listRef.current) listRef.current.scrollTop = 0;
  }, [filter]);

  return (
    <Popover
      modal
      open={open}
      onOpenChange={(next) => {
        setOpen(next);
        if (next) setFilter("");
      }}
    >
      <PopoverTrigger asChild>
        <Button variant="outline" role="combobox" aria-expanded={open} aria-label="Hosted model" disabled={loading} className="w-full justify-between sm:w-96">
          <span className="truncate">{selected ? selected.name : "Select pro models"}</span>
          <ChevronsUpDownIcon className="opacity-50" />
        </Button>
      </PopoverTrigger>
      <PopoverContent className="w-[min(36rem,calc(100vw-2rem))] p-0" align="start">
        <Command shouldFilter={false}>
          <CommandInput placeholder="Select model..." value={filter} onValueChange={setFilter} />
          <CommandList ref={listRef}>
            <CommandEmpty>No models found. Please try again later.</CommandEmpty>
            {groups.map((group) => (
              <CommandGroup key={group.provider} heading={group.provider}>
                {group.models.map((model) => (
                  <CommandItem
                    key={model.id}
                    value={model.id}
                    title={model.description}
                    disabled={!model.isAvailable}
                    onSelect={() => {
                      setOpen(false);
                      setFilter("");
                      onChoose(model);
                    }}
                    className="flex-col items-start gap-1"
                  >
                    <div className="flex w-full items-center gap-2">
                      <span className="font-medium">{model.name}</span>
                      <Badge variant="secondary">{model.modality}</Badge>
                      <Badge variant={model.isAvailable ? "outline" : "destructive"}>{model.isAvailable ? model.provider : "Not Available"}</Badge>
                      {selected?.id === model.id && <CheckIcon className="ml-auto size-4" aria-label="Chosen" />}
                    </div>
                    <span className="text-muted-foreground text-xs">{model.description}</span>
                  </CommandItem>
                ))}
              </CommandGroup>
            ))}
          </CommandList>
        </Command>
      </PopoverContent>
    </Popover>
  );
}

const Code = ({ children }: { children: string }) => <code className="bg-muted rounded px-1 font-mono text-xs">{children}</code>;

/** What to do before the hosted service can answer: shown once the switch is on without it. */
function HostedSetupHelp({ environment, credentials }: { environment: boolean; credentials: boolean }) {
  return (
    <div role="alert" data-testid="hosted-setup-help" className="border-destructive/40 bg-destructive/10 flex flex-col gap-2 rounded-lg border p-3 text-sm">
      <p className="text-destructive font-medium">The hosted service is not set up: questions and transcriptions fail until it is.</p>
      <ul className="flex list-disc flex-col gap-1 pl-5">
        {environment && (
          <li>
            Set <Code>APP_ENDPOINT</Code> (the service&apos;s address) and <Code>API_ACCESS_KEY</Code> (its access token) in the environment Zorvek is started
            from, for example <Code>env APP_ENDPOINT=https://… API_ACCESS_KEY=… zorvek</Code>. Zorvek reads the environment it was started with, so start it
            again afterwards.
          </li>
        )}
        {credentials && (
          <li>
            Write your <Code>service_key</Code> and <Code>instance_id</Code> into <Code>secure_storage.json</Code> in Zorvek&apos;s data folder (
            <Code>~/.local/share/com.zorvek.desktop</Code>, or under <Code>$XDG_DATA_HOME</Code> when that is set); it is read at each request.
          </li>
        )}
      </ul>
      <p className="text-muted-foreground">&quot;The hosted service&quot; in the README tells the details. Turn the switch off to use your own providers.</p>
    </div>
  );
}

function setupTitle(missing: HostedVariable | null, models: Model[], loading: boolean): string {
  return missing && !loading ? "Hosted service not set up" : modelsTitle(models, loading);
}

function setupDescription(missing: HostedVariable | null, models: Model[], loading: boolean): string {
  return missing && !loading ? `Zorvek was started without ${missing}, so there are no hosted models to list.` : modelsDescription(models, loading);
}

export function DrobelApiSetup() {
  const [drobelApiEnabled, setDrobelApiEnabled] = useHostedSwitch();
  const { models, loading, selected, error, choose, missingVariable, noCredentials } = useHostedModels();
  const notSetUp = missingVariable !== null || noCredentials === true;

  return (
    <Card data-testid="hosted-setup">
      <CardHeader>
        {error && (
          <p role="alert" className="text-destructive text-sm">
            {error}
          </p>
        )}
        <CardTitle>{setupTitle(missingVariable, models, loading)}</CardTitle>
        <CardDescription>{setupDescription(missingVariable, models, loading)}</CardDescription>
      </CardHeader>
      <CardContent className="flex flex-col gap-6">
        <div className="flex flex-col gap-2">
          <ModelPicker models={models} loading={loading} selected={selected} onChoose={(m) => void choose(m)} />
          {selected && <p className="text-muted-foreground text-sm">{acceptsImages(selected) ? IMAGE_NOTE : TEXT_ONLY_NOTE}</p>}
        </div>
        <div className="flex items-center justify-between gap-4 border-t pt-6">
          <div className="flex flex-col gap-1">
            <span className="text-sm font-semibold">{drobelApiEnabled ? "Disable" : "Enable"} hosted API</span>
            <span className="text-muted-foreground text-sm">
              {drobelApiEnabled
                ? "Zorvek uses the hosted API for transcription and chat."
                : "Zorvek uses your configured providers for transcription and chat."}
            </span>
          </div>
          <Switch aria-label="Hosted API" checked={drobelApiEnabled} onCheckedChange={(on) => void setDrobelApiEnabled(on)} />
        </div>
        {drobelApiEnabled && notSetUp && <HostedSetupHelp environment={missingVariable !== null} credentials={noCredentials === true} />}
      </CardContent>
    </Card>
  );
}
