// The application context's view of the provider catalogue: the built-in providers, the reader of
// the user's own stored templates and a template's variable list, all from the AI request code.
// Kept behind one function so the context's tests can put a small catalogue in its place.
import { AI_PROVIDERS, SPEECH_TO_TEXT_PROVIDERS } from "@/ai/providers";
import { validateAndProcessCurlProviders } from "@/ai/custom-providers";
import { extractVariables, type TemplateVariable } from "@/ai/templates";
import type { CurlProvider, SelectedProvider } from "@/ai/types";

export type { CurlProvider, SelectedProvider, TemplateVariable };

export interface ProviderCatalogue {
  aiProviders: CurlProvider[];
  sttProviders: CurlProvider[];
  /** The stored custom rows of one kind that the program can use. */
  readCustomProviders(storedText: string, kind: "AI" | "STT"): CurlProvider[];
  /** The user-supplied variables of a template, in order of first appearance. */
  extractVariables(template: string): TemplateVariable[];
}

const CATALOGUE: ProviderCatalogue = {
  aiProviders: AI_PROVIDERS,
  sttProviders: SPEECH_TO_TEXT_PROVIDERS,
  readCustomProviders: validateAndProcessCurlProviders,
  extractVariables: (template) => extractVariables(template),
};

export function getProviders(): ProviderCatalogue {
  return CATALOGUE;
}
