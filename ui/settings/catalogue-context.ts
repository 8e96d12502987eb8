// The provider catalogue the entry hands to the application context.
import { createContext, useContext } from "react";
import type { ProviderCatalogue } from "./provider-catalogue";

export const CatalogueContext = createContext<ProviderCatalogue | null>(null);

export function useCatalogue(): ProviderCatalogue {
  const value = useContext(CatalogueContext);
  if (!value) throw new Error("useCatalogue must be used within a AppProvider");
  return value;
}
