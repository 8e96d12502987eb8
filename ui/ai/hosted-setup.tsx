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

export function DrobelApiSetup() {
  const [drobelApiEnabled, setDrobelApiEnabled] = useHostedSwitch();
  const { models, loading, selected, error, choose } = useHostedModels();

  return (
    <Card data-testid="hosted-setup">
      <CardHeader>
        {error && (
          <p role="alert" className="text-destructive text-sm">
            {error}
          </p>
        )}
        <CardTitle>{modelsTitle(models, loading)}</CardTitle>
        <CardDescription>{modelsDescription(models, loading)}</CardDescription>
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
      </CardContent>
    </Card>
  );
}
