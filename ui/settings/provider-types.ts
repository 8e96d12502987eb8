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

/** A user variable of a request template. */
export interface TemplateVariable {
  key: string; // lower-cased name: where the value is kept
  value: string; // the name as written in the template
}

/** What a parsed request template yields. */
export interface ParsedCurl {
  url?: string;
  params?: Record<string, string>;
  method: string;
  header: Record<string, string>;
  data?: unknown;
  form?: string[];
  /** The form entries read as curl reads them, in order (one per entry of `form`). */
  formParts?: FormPart[];
  /** The text of -u/--user ("name:password"), placeholders as written. */
  user?: string;
}

/**
 * One -F/--form entry as curl reads it: a text value (unquoted when written in double quotes),
 * a file to upload ("@path") or a file whose content is the value ("<path"), with the part's
 * own content type and file name when the entry gives them (";type=", ";filename=").
 */
export interface FormPart {
  name: string;
  kind: "text" | "file" | "content";
  /** The text, or the path of the file. */
  value: string;
  type?: string;
  filename?: string;
}
