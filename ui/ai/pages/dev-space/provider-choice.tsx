// Choosing the provider of one kind and typing the variables its template asks for. What is typed
// is stored at every key, so a question the bar sends at once uses it, and reaches this page's
// readers when the typing pauses; a provider chosen again shows what was typed for it before.
import { memo } from "react";
import { KeyRoundIcon, Trash2Icon } from "lucide-react";
import { Button } from "@/kit/button";
import { Header } from "@/kit/header";
import { InputField } from "@/kit/input-field";
import { useTypedText, type TypedTextOptions } from "@/kit/use-typed-text";
import { Selection } from "@/kit/selection";
import { tryParseCurl } from "../../curl-parser";
import type { TemplateVariable } from "@/settings/provider-types";
import type { CurlProvider, SelectedProvider } from "@/settings/provider-types";
import type { ProviderKind } from "./provider-kinds";
import { templateAddress } from "./custom-providers";

const spaced = (key: string) => key.replaceAll("_", " ");

function VariableField({
  value,
  onChange,
  typing,
  ...props
}: {
  value: string;
  onChange: (text: string) => void;
  typing: TypedTextOptions;
  "aria-label": string;
  placeholder: string;
  type?: string;
}) {
  const typed = useTypedText(value, onChange, typing);
  return <InputField {...props} {...typed} />;
}

// Rendered again when the choice or its list changes, not at each key typed in the form above.
export const Providers = memo(function Providers({
  kind,
  providers,
  selected,
  onSelect,
  onChoose,
  onType,
  variables,
}: {
  kind: ProviderKind;
  providers: CurlProvider[];
  selected: SelectedProvider;
  onSelect: (selection: SelectedProvider) => void;
  onChoose: (id: string) => void;
  /** Stores a variable of the given provider as it is typed (see `ProviderChoice.storeTyped`). */
  onType: (provider: string, key: string, text: string) => void;
  variables: TemplateVariable[];
}) {
  const { texts } = kind;
  const provider = selected.provider ? providers.find((p) => p.id === selected.provider) : undefined;
  const name = provider?.isCustom ? "Custom Provider" : selected.provider;
  const parsed = provider ? tryParseCurl(provider.curl) : undefined;
  const setVariable = (key: string, value: string) => onSelect({ provider: selected.provider, variables: { ...selected.variables, [key]: value } });
  const storing = (key: string): TypedTextOptions => ({ store: (text) => onType(selected.provider, key, text) });
  const apiKey = selected.variables.api_key ?? "";

  return (
    <div className="flex flex-col gap-6">
      <div className="flex flex-col gap-3">
        <Header title={texts.choiceTitle} description={texts.choiceDescription} />
        <Selection
          selected={provider ? selected.provider : ""}
          placeholder={texts.choicePlaceholder}
          options={providers.map((p) => ({
            value: p.id,
            label: p.isCustom ? (templateAddress(p.curl) ?? "Custom Provider") : p.id,
            isCustom: p.isCustom,
          }))}
          onChange={onChoose}
        />
      </div>

      {provider && (
        <Header
          title={`Method: ${(parsed?.ok && parsed.value.method) || "Invalid"}, Endpoint: ${(parsed?.ok && parsed.value.url) || "Invalid"}`}
          description="If you want to use different url or method, you can always create a custom provider."
          titleClassName="font-mono text-sm break-all"
        />
      )}

      {provider && variables.some((v) => v.key === "api_key") && (
        <div className="flex flex-col gap-3">
          <Header title="API Key" description={`Enter your ${name}${texts.keyDescriptionTail}`} />
          <div className="flex gap-2">
            {/* The button beside the key follows whether it is blank from the first key on. */}
            <VariableField
              type="password"
              aria-label="API Key"
              placeholder="**********"
              value={apiKey}
              onChange={(text) => setVariable("api_key", text)}
              typing={{ ...storing("api_key"), blankTurns: true }}
            />
            {apiKey.trim() ? (
              <Button variant="destructive" size="icon" title="Remove API Key" aria-label="Remove API Key" onClick={() => setVariable("api_key", "")}>
                <Trash2Icon />
              </Button>
            ) : (
              <Button variant="outline" size="icon" title="Submit API Key" aria-label="Submit API Key" disabled>
                <KeyRoundIcon />
              </Button>
            )}
          </div>
        </div>
      )}

      {provider &&
        variables
          .filter((v) => v.key !== "api_key")
          .map((v) => (
            <div key={v.key} className="flex flex-col gap-3">
              <Header title={v.value} description={`add your preferred ${spaced(v.key)} for ${name}`} />
              <VariableField
                aria-label={v.value}
                placeholder={`Enter ${name} ${spaced(v.key) || "value"}`}
                value={selected.variables[v.key] ?? ""}
                onChange={(text) => setVariable(v.key, text)}
                typing={storing(v.key)}
              />
            </div>
          ))}
    </div>
  );
});
