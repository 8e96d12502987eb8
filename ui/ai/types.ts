// Records shared by the provider catalogue, the custom-provider storage and the request engines.

/** One provider definition: a curl request template and where the answer sits in the reply. */
export interface CurlProvider {
  id: string;
  name?: string;
  curl: string;
  responseContentPath?: string;
  streaming?: boolean;
  isCustom?: boolean;
}

/** The user's choice of one provider and the values typed for its template variables. */
export interface SelectedProvider {
  provider: string;
  variables: Record<string, string>;
}

/** What a parsed request template yields. */
export interface ParsedCurl {
  url?: string;
  params?: Record<string, string>;
  method: string;
  header: Record<string, string>;
  data?: unknown;
  form?: string[];
}
