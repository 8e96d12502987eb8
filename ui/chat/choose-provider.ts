// Which provider a question goes to: none for the hosted service, else the one chosen in the
// dashboard. Both chat engines ask this before they send.
import type { CurlProvider } from "@/settings/provider-types";
import type { AppContextValue } from "@/settings/app-context";

const INVALID_PROVIDER_ERROR = "Invalid provider selected";

/** The chosen provider (undefined for the hosted service), or the error text that stops the request. */
export function chooseProvider(
  app: Pick<AppContextValue, "selectedAIProvider" | "allAiProviders">,
  hosted: boolean,
  noProviderText: string,
): CurlProvider | undefined | string {
  if (hosted) return undefined;
  const { selectedAIProvider, allAiProviders } = app;
  if (!selectedAIProvider.provider) return noProviderText;
  return allAiProviders.find((p) => p.id === selectedAIProvider.provider) ?? INVALID_PROVIDER_ERROR;
}
