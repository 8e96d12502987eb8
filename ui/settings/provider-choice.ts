// The provider of each kind (AI answers, speech to text): the catalogue's rows and the user's own,
// and the one chosen with the values typed for its template.
import { useCallback, useMemo } from "react";
import { useCatalogue } from "./catalogue-context";
import { shouldUseDrobelAPI } from "./hosted";
import { applyImageSupport } from "./image-support";
import type { CurlProvider, SelectedProvider } from "./provider-types";
import { STORAGE_KEYS } from "./storage-keys";
import { storedSetting, storedText } from "./stored-setting";
import { parseSelectedProvider } from "./stored-values";

export type ProviderKindName = "AI" | "STT";

const EMPTY_SELECTION: SelectedProvider = { provider: "", variables: {} };

/** The user's own rows of each kind, as stored (the AI floor reads and writes the rows). */
export const customProvidersText = {
  AI: storedText(STORAGE_KEYS.CUSTOM_AI_PROVIDERS),
  STT: storedText(STORAGE_KEYS.CUSTOM_SPEECH_PROVIDERS),
};

// A stored selection that is not a selection counts as absent.
const selectionSetting = (key: string) =>
  storedSetting<SelectedProvider>(key, parseSelectedProvider, (selection) => JSON.stringify(selection), EMPTY_SELECTION);

const selectedProviderSetting = {
  AI: selectionSetting(STORAGE_KEYS.SELECTED_AI_PROVIDER),
  STT: selectionSetting(STORAGE_KEYS.SELECTED_STT_PROVIDER),
};

export interface ProviderChoice {
  /** The catalogue's rows, then the user's own that the program can use. */
  all: CurlProvider[];
  custom: CurlProvider[];
  selected: SelectedProvider;
  /** Chooses a provider (or none, with an empty id); an id not offered is refused. */
  select(selection: SelectedProvider): void;
}

export function useProviderChoice(kind: ProviderKindName): ProviderChoice {
  const catalogue = useCatalogue();
  const text = customProvidersText[kind].useValue();
  const custom = useMemo(() => (text !== null ? catalogue.readCustomProviders(text, kind) : []), [catalogue, text, kind]);
  const selected = selectedProviderSetting[kind].useValue();
  // The same list and chooser from render to render while nothing they hold changes, so what
  // renders from them is not rendered again for an unrelated change (a key typed in a form).
  const all = useMemo(() => [...(kind === "AI" ? catalogue.aiProviders : catalogue.sttProviders), ...custom], [catalogue, kind, custom]);

  // A choice is stored where it is made, never from what was read: what was read also comes from
  // the other window, and writing that back could overwrite a newer value typed there since.
  const select = useCallback(
    ({ provider, variables }: SelectedProvider) => {
      if (provider && !all.some((p) => p.id === provider)) {
        console.warn(`Invalid ${kind} provider ID: ${provider}`);
        return;
      }
      if (kind === "AI" && !shouldUseDrobelAPI()) void applyImageSupport(false, provider, all);
      // A cleared choice is stored too, or the old one would come back at the next load.
      selectedProviderSetting[kind].write({ ...selected, provider, variables });
    },
    [all, kind, selected],
  );
  return { all, custom, selected, select };
}
