// The "/responses" page: answer length, answer language and auto-scroll. Each choice is stored
// the moment it is made; every request and answer piece reads the stored record afresh.
import { useEffect, useState } from "react";
import { CheckIcon } from "lucide-react";
import { Card } from "@/kit/card";
import { Header } from "@/kit/header";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/kit/select";
import { Switch } from "@/kit/switch";
import { cn } from "@/kit/cn";
import { PageLayout } from "@/kit/layouts/page-layout";
import { SettingRow, SettingsSection } from "@/kit/layouts/section";
import {
  DEFAULT_AUTO_SCROLL,
  DEFAULT_LANGUAGE,
  DEFAULT_RESPONSE_LENGTH,
  LANGUAGES,
  RESPONSE_LENGTHS,
  getResponseSettings,
  updateAutoScroll,
  updateLanguage,
  updateResponseLength,
} from "../response-settings";

/** A value that starts at its default and takes the stored one once the section is shown. */
function useStoredSetting<T>(initial: T, read: () => T): [T, (value: T) => void] {
  const [value, setValue] = useState(initial);
  useEffect(() => setValue(read()), []);
  return [value, setValue];
}

function ResponseLength() {
  const [selected, setSelected] = useStoredSetting(DEFAULT_RESPONSE_LENGTH, () => getResponseSettings().responseLength);
  const choose = (id: string) => {
    setSelected(id);
    updateResponseLength(id);
  };
  return (
    <section id="response-length" className="flex flex-col gap-3">
      <Header
        title="Response Length"
        description="Control how detailed the AI responses should be. Changes apply to all new conversations and will influence how the AI structures responses"
      />
      <div role="radiogroup" aria-label="Response Length" className="grid gap-3 sm:grid-cols-3">
        {RESPONSE_LENGTHS.map((row) => {
          const isSelected = row.id === selected;
          return (
            <Card
              key={row.id}
              role="radio"
              aria-checked={isSelected}
              tabIndex={0}
              onClick={() => choose(row.id)}
              onKeyDown={(event) => {
                if (event.key === "Enter" || event.key === " ") {
                  event.preventDefault();
                  choose(row.id);
                }
              }}
              className={cn("relative cursor-pointer gap-1 px-4 py-4 transition-colors hover:bg-accent/40", isSelected && "border-primary ring-primary ring-1")}
            >
              {isSelected && <CheckIcon aria-hidden className="text-primary absolute top-3 right-3 size-4" />}
              <span className="text-sm font-semibold">{row.title}</span>
              <span className="text-muted-foreground text-xs">{row.description}</span>
            </Card>
          );
        })}
      </div>
    </section>
  );
}

function LanguageSelector() {
  const [language, setLanguage] = useStoredSetting(DEFAULT_LANGUAGE, () => getResponseSettings().language);
  return (
    <SettingsSection
      id="response-language"
      title="Response Language"
      description="Select the language for AI responses. Setting applies globally to all providers and conversations. Language support may vary depending on your selected LLM provider"
    >
      <Select
        value={language}
        onValueChange={(id) => {
          setLanguage(id);
          updateLanguage(id);
        }}
      >
        <SelectTrigger className="w-full sm:w-72" aria-label="Response Language">
          <SelectValue placeholder="Select a language" />
        </SelectTrigger>
        <SelectContent>
          {LANGUAGES.map((row) => (
            <SelectItem key={row.id} value={row.id}>
              {`${row.flag} ${row.name}`}
            </SelectItem>
          ))}
        </SelectContent>
      </Select>
    </SettingsSection>
  );
}

function AutoScrollToggle() {
  const [enabled, setEnabled] = useStoredSetting(DEFAULT_AUTO_SCROLL, () => getResponseSettings().autoScroll);
  const title = `Toggle to ${enabled ? "disable" : "enable"} auto-scroll`;
  return (
    <SettingsSection
      id="auto-scroll"
      title="Auto-Scroll Behavior"
      description="Control whether responses automatically scroll to the bottom. This setting applies immediately and controls whether responses automatically scroll to the latest content as it streams"
    >
      <SettingRow
        label={enabled ? "Auto-Scroll Enabled" : "Auto-Scroll Disabled"}
        line={enabled ? "Responses will automatically scroll to the bottom as they arrive" : "Responses will stay at your current scroll position"}
        control={
          <Switch
            title={title}
            aria-label={title}
            checked={enabled}
            onCheckedChange={(value) => {
              setEnabled(value);
              updateAutoScroll(value);
            }}
          />
        }
      />
    </SettingsSection>
  );
}

export function Responses() {
  return (
    <PageLayout title="Response Settings" description="Customize how AI generates and displays responses">
      <ResponseLength />
      <LanguageSelector />
      <AutoScrollToggle />
    </PageLayout>
  );
}
