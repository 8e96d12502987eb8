// The application context's view of the provider catalogue: the built-in providers, the reader of
// the user's own stored templates and a template's variable list. The AI floor builds the real one
// and the entry hands it to the context, so tests can hand it a small catalogue instead.
import type { CurlProvider, SelectedProvider, TemplateVariable } from "./provider-types";

export type { CurlProvider, SelectedProvider, TemplateVariable };

export interface ProviderCatalogue {
  aiProviders: CurlProvider[];
  sttProviders: CurlProvider[];
  /** The stored custom rows of one kind that the program can use. */
  readCustomProviders(storedText: string, kind: "AI" | "STT"): CurlProvider[];
  /** The user-supplied variables of a template, in order of first appearance. */
  extractVariables(template: string): TemplateVariable[];
}
