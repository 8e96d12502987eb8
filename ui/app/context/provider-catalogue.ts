// The application context's view of the provider catalogue: the built-in providers and the
// user's own templates of the AI request code, and a template's variable list.
import { AI_PROVIDERS, SPEECH_TO_TEXT_PROVIDERS } from "@/ai/providers";
import { getCustomAiProviders, getCustomSttProviders } from "@/ai/custom-providers";
import { extractVariables } from "@/ai/templates";

export type { CurlProvider, SelectedProvider } from "@/ai/types";
export type { TemplateVariable } from "@/ai/templates";
import type { CurlProvider } from "@/ai/types";
import type { TemplateVariable } from "@/ai/templates";

export interface ProviderCatalogue {
  aiProviders: CurlProvider[];
  sttProviders: CurlProvider[];
  /** The stored custom rows of one kind that the program can use. */
  readCustomProviders(storedText: string, kind: "AI" | "STT"): CurlProvider[];
  /** The user-supplied variables of a template, in order of first appearance. */
  extractVariables(template: string): TemplateVariable[];
}

// The custom rows are read from the same stored value the caller was given.
const CATALOGUE: ProviderCatalogue = {
  aiProviders: AI_PROVIDERS,
  sttProviders: SPEECH_TO_TEXT_PROVIDERS,
  readCustomProviders: (_storedText, kind) => (kind === "AI" ? getCustomAiProviders() : getCustomSttProviders()),
  extractVariables: (template) => extractVariables(template),
};

export function getProviders(): ProviderCatalogue {
  return CATALOGUE;
}
