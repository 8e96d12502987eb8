// The application context's view of the provider catalogue. The built-in providers, the reader of
// the user's own templates and the template's variable list belong to the AI request code; until
// it is wired in here, the catalogue is empty, no stored custom row is offered (none can be
// checked) and a template has no variables.

export interface CurlProvider {
  id: string;
  curl: string;
  streaming?: boolean;
  responseContentPath?: string;
  isCustom?: boolean;
}

export interface SelectedProvider {
  provider: string;
  variables: Record<string, string>;
}

export interface TemplateVariable {
  key: string;
  value: string;
}

export interface ProviderCatalogue {
  aiProviders: CurlProvider[];
  sttProviders: CurlProvider[];
  /** The stored custom rows of one kind that the program can use. */
  readCustomProviders(storedText: string, kind: "AI" | "STT"): CurlProvider[];
  /** The user-supplied variables of a template, in order of first appearance. */
  extractVariables(template: string): TemplateVariable[];
}

const EMPTY_CATALOGUE: ProviderCatalogue = {
  aiProviders: [],
  sttProviders: [],
  readCustomProviders: () => [],
  extractVariables: () => [],
};

export function getProviders(): ProviderCatalogue {
  return EMPTY_CATALOGUE;
}
