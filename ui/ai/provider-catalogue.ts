// The provider catalogue the program runs with: the built-in providers, the reader of the user's
// own stored templates and a template's variable list.
import type { ProviderCatalogue } from "@/settings/provider-catalogue";
import { AI_PROVIDERS, SPEECH_TO_TEXT_PROVIDERS } from "./providers";
import { validateAndProcessCurlProviders } from "./custom-providers";
import { extractVariables } from "./templates";

export const PROVIDER_CATALOGUE: ProviderCatalogue = {
  aiProviders: AI_PROVIDERS,
  sttProviders: SPEECH_TO_TEXT_PROVIDERS,
  readCustomProviders: validateAndProcessCurlProviders,
  extractVariables: (template) => extractVariables(template),
};
