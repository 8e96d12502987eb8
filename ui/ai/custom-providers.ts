// The user's own providers, kept as two lists in local storage (AI and speech-to-text), and
// the filter through which the application loads them beside the built-in catalogue.
import { tryParseCurl } from "./curl-parser";
import { customProvidersText, forgetProviderVariables } from "@/settings/provider-choice";
import type { StoredSetting } from "@/settings/stored-setting";
import type { CurlProvider } from "@/settings/provider-types";

export type CustomProviderFields = Pick<CurlProvider, "curl" | "streaming" | "responseContentPath">;

const RANDOM_LENGTH = 9;

function newAiId(): string {
  return `custom-${Date.now()}-${Math.random()
    .toString(36)
    .slice(2, 2 + RANDOM_LENGTH)}`;
}

function newSttId(): string {
  return `custom-stt-${Date.now()}`;
}

/** A stored row with its keys in the stored order. */
function storedRow(fields: CustomProviderFields, id: string, streaming: boolean | undefined): CurlProvider {
  return { curl: fields.curl, streaming, responseContentPath: fields.responseContentPath, id, isCustom: true };
}

interface Kind {
  stored: StoredSetting<string | null>;
  label: "AI" | "STT"; // as the console texts name it
  requireCurlText: boolean;
  newId: () => string;
  streaming: (fields: CustomProviderFields) => boolean | undefined;
}

const AI: Kind = {
  stored: customProvidersText.AI,
  label: "AI",
  requireCurlText: true,
  newId: newAiId,
  streaming: (fields) => fields.streaming,
};

const STT: Kind = {
  stored: customProvidersText.STT,
  label: "STT",
  requireCurlText: false,
  newId: newSttId,
  streaming: () => false,
};

function getRows(kind: Kind): CurlProvider[] {
  try {
    const stored = kind.stored.read();
    if (stored === null) return [];
    const value: unknown = JSON.parse(stored);
    if (!Array.isArray(value)) return [];
    return value.filter(
      (row): row is CurlProvider =>
        row !== null && typeof row === "object" && Boolean(row.id) && row.isCustom === true && (!kind.requireCurlText || typeof row.curl === "string"),
    );
  } catch (error) {
    console.error(`Error retrieving custom ${kind.label} providers:`, error);
    return [];
  }
}

// Writes must report failure (add, update, remove): they store without swallowing the error.
function storeRows(kind: Kind, rows: CurlProvider[]): void {
  kind.stored.writeOrThrow(JSON.stringify(rows));
}

function addRow(kind: Kind, fields: CustomProviderFields): CurlProvider | undefined {
  try {
    const row = storedRow(fields, kind.newId(), kind.streaming(fields));
    storeRows(kind, [...getRows(kind), row]);
    return row;
  } catch (error) {
    console.error(`Error adding custom ${kind.label} provider:`, error);
    return undefined;
  }
}

function updateRow(kind: Kind, id: string, fields: Partial<CustomProviderFields>): boolean {
  try {
    const rows = getRows(kind);
    const index = rows.findIndex((row) => row.id === id && row.isCustom === true);
    if (index < 0) return false;
    const changes = { ...fields };
    if (kind === STT) changes.streaming = false;
    rows[index] = { ...rows[index], ...changes };
    storeRows(kind, rows);
    return true;
  } catch (error) {
    console.error(`Error updating custom ${kind.label} provider:`, error);
    return false;
  }
}

function removeRow(kind: Kind, id: string): boolean {
  try {
    const rows = getRows(kind);
    const kept = rows.filter((row) => row.id !== id);
    if (kept.length === rows.length) return false;
    storeRows(kind, kept);
    // The key and other values typed for the row go with it.
    forgetProviderVariables(kind.label, id);
    return true;
  } catch (error) {
    console.error(`Error removing custom ${kind.label} provider:`, error);
    return false;
  }
}

export const getCustomAiProviders = () => getRows(AI);
export const addCustomAiProvider = (fields: CustomProviderFields) => addRow(AI, fields);
export const updateCustomAiProvider = (id: string, fields: Partial<CustomProviderFields>) => updateRow(AI, id, fields);
export const removeCustomAiProvider = (id: string) => removeRow(AI, id);

export const getCustomSttProviders = () => getRows(STT);
export const addCustomSttProvider = (fields: CustomProviderFields) => addRow(STT, fields);
export const updateCustomSttProvider = (id: string, fields: Partial<CustomProviderFields>) => updateRow(STT, id, fields);
export const removeCustomSttProvider = (id: string) => removeRow(STT, id);

/**
 * The custom rows of one stored list that the application offers: rows whose template parses,
 * marked custom. Speech-to-text templates written with the older AUDIO_BASE64 placeholder are
 * read as AUDIO (the stored rows stay as they are).
 */
export function validateAndProcessCurlProviders(storedText: string | null, kind: "AI" | "STT"): CurlProvider[] {
  try {
    const value: unknown = JSON.parse(storedText ?? "null");
    if (!Array.isArray(value)) return [];
    const result: CurlProvider[] = [];
    for (const row of value) {
      if (row === null || typeof row !== "object" || typeof row.curl !== "string") continue;
      if (!tryParseCurl(row.curl).ok) continue;
      const curl = kind === "STT" ? row.curl.replaceAll("AUDIO_BASE64", "AUDIO") : row.curl;
      result.push({ ...row, curl, isCustom: true });
    }
    return result;
  } catch (error) {
    console.warn(`Failed to parse custom ${kind} providers`, error);
    return [];
  }
}
