// The provider of each kind (AI answers, speech to text): the catalogue's rows and the user's own,
// and the one chosen with the values typed for its template.
import { useCallback, useMemo } from "react";
import { useCatalogue } from "./catalogue-context";
import { shouldUseDrobelAPI } from "./hosted";
import { applyImageSupport } from "./image-support";
import type { CurlProvider, SelectedProvider } from "./provider-types";
import { STORAGE_KEYS } from "./storage-keys";
import { storedSetting, storedText } from "./stored-setting";
import { parseProviderVariables, parseSelectedProvider } from "./stored-values";

export type ProviderKindName = "AI" | "STT";

const EMPTY_SELECTION: SelectedProvider = { provider: "", variables: {} };

/** The user's own rows of each kind, as stored (the AI floor reads and writes the rows). */
export const customProvidersText = {
  AI: storedText(STORAGE_KEYS.CUSTOM_AI_PROVIDERS),
  STT: storedText(STORAGE_KEYS.CUSTOM_SPEECH_PROVIDERS),
};

// A stored selection that is not a selection counts as absent.
const selectionSetting = (key: string) =>
  storedSetting<SelectedProvider>(key, parseSelectedProvider, (selection) => JSON.stringify(selection), EMPTY_SELECTION, { typed: true });

const selectedProviderSetting = {
  AI: selectionSetting(STORAGE_KEYS.SELECTED_AI_PROVIDER),
  STT: selectionSetting(STORAGE_KEYS.SELECTED_STT_PROVIDER),
};

type ProviderVariables = Record<string, Record<string, string>>;

// The values typed for each provider, by provider id, so that choosing a provider again gives
// back its key and model. They stand beside the selection, whose stored shape stays as it is.
const providerVariablesSetting = {
  AI: storedSetting<ProviderVariables>(STORAGE_KEYS.AI_PROVIDER_VARIABLES, parseProviderVariables, (kept) => JSON.stringify(kept), {}),
  STT: storedSetting<ProviderVariables>(STORAGE_KEYS.STT_PROVIDER_VARIABLES, parseProviderVariables, (kept) => JSON.stringify(kept), {}),
};

function keptVariables(kind: ProviderKindName, id: string): Record<string, string> {
  const kept = providerVariablesSetting[kind].read();
  return Object.hasOwn(kept, id) ? kept[id] : {};
}

function keepVariables(kind: ProviderKindName, id: string, variables: Record<string, string>, quietly = false): void {
  const kept = providerVariablesSetting[kind].read();
  if (Object.hasOwn(kept, id) && JSON.stringify(kept[id]) === JSON.stringify(variables)) return;
  const setting = providerVariablesSetting[kind];
  (quietly ? setting.storeQuietly : setting.write)({ ...kept, [id]: variables });
}

/** The selection as stored now, for a question about to be sent. */
export const storedSelection = (kind: ProviderKindName): SelectedProvider => selectedProviderSetting[kind].read();

/** Drops the values kept for a provider that no longer exists. */
export function forgetProviderVariables(kind: ProviderKindName, id: string): void {
  const kept = providerVariablesSetting[kind].read();
  if (!Object.hasOwn(kept, id)) return;
  providerVariablesSetting[kind].write(Object.fromEntries(Object.entries(kept).filter(([keptId]) => keptId !== id)));
}

export interface ProviderChoice {
  /** The catalogue's rows, then the user's own that the program can use. */
  all: CurlProvider[];
  custom: CurlProvider[];
  selected: SelectedProvider;
  /**
   * Makes this the selection (or none, with an empty id); its variables become the values kept
   * for that provider. An id not offered is refused.
   */
  select(selection: SelectedProvider): void;
  /** Chooses a provider with the values last typed for it; an id not offered is refused. */
  choose(id: string): void;
  /**
   * Stores one variable of the chosen provider as it is being typed, for the other windows,
   * without rendering this one (`select` follows when the typing pauses). Nothing is stored when
   * `provider` is no longer the chosen one.
   */
  storeTyped(provider: string, key: string, text: string): void;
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
  const store = useCallback(
    (selection: SelectedProvider) => {
      if (kind === "AI" && !shouldUseDrobelAPI()) void applyImageSupport(false, selection.provider, all);
      // A cleared choice is stored too, or the old one would come back at the next load.
      selectedProviderSetting[kind].write(selection);
      if (selection.provider) keepVariables(kind, selection.provider, selection.variables);
    },
    [all, kind],
  );
  const refused = useCallback(
    (id: string) => {
      if (!id || all.some((p) => p.id === id)) return false;
      console.warn(`Invalid ${kind} provider ID: ${id}`);
      return true;
    },
    [all, kind],
  );
  const select = useCallback(
    ({ provider, variables }: SelectedProvider) => {
      if (!refused(provider)) store({ ...selected, provider, variables });
    },
    [refused, store, selected],
  );
  const choose = useCallback(
    (id: string) => {
      if (refused(id)) return;
      // The outgoing provider's values are kept as well: they may have been typed before each
      // provider kept its own.
      const outgoing = selectedProviderSetting[kind].read();
      if (outgoing.provider === id) return;
      if (outgoing.provider && all.some((p) => p.id === outgoing.provider)) keepVariables(kind, outgoing.provider, outgoing.variables);
      store({ ...outgoing, provider: id, variables: id ? keptVariables(kind, id) : {} });
    },
    [all, kind, refused, store],
  );
  const storeTyped = useCallback(
    (provider: string, key: string, text: string) => {
      const now = selectedProviderSetting[kind].read();
      if (!provider || now.provider !== provider) return;
      const variables = { ...now.variables, [key]: text };
      selectedProviderSetting[kind].storeQuietly({ ...now, variables });
      keepVariables(kind, provider, variables, true);
    },
    [kind],
  );
  return { all, custom, selected, select, choose, storeTyped };
}
