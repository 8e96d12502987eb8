// A provider catalogue with nothing in it, for tests whose subject offers no provider choice.
import type { ProviderCatalogue } from "@/settings/provider-catalogue";

export const EMPTY_CATALOGUE: ProviderCatalogue = { aiProviders: [], sttProviders: [], readCustomProviders: () => [], extractVariables: () => [] };
