// The hosted models as the dashboard shows them: the record, what a model accepts, the section's
// heading texts, and the picker's filter and grouping.

/** One hosted model as `fetch_models` lists it and the settings file keeps the chosen one. */
export interface Model {
  provider: string;
  name: string;
  id: string;
  model: string;
  description: string;
  modality: string;
  isAvailable: boolean;
}

/** The settings-file key of the chosen hosted model (its JSON text). */
export const SELECTED_DROBEL_MODEL_STORAGE_KEY = "selected_drobel_model";

export function acceptsImages(model: Pick<Model, "modality">): boolean {
  return model.modality.includes("image");
}

/** The distinct providers in order of first appearance. */
function providersOf(models: Model[]): string[] {
  return [...new Set(models.map((m) => m.provider))];
}

function capitalised(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

/** "A", "A and B", "A, B, and C". */
function providerPhrase(models: Model[]): string {
  const names = providersOf(models).map(capitalised);
  if (names.length <= 1) return names.join("");
  if (names.length === 2) return `${names[0]} and ${names[1]}`;
  return `${names.slice(0, -1).join(", ")}, and ${names[names.length - 1]}`;
}

export function modelsTitle(models: Model[], loading: boolean): string {
  if (loading) return "Loading Models...";
  return `${models.length} hosted model${models.length === 1 ? "" : "s"}`;
}

export function modelsDescription(models: Model[], loading: boolean): string {
  if (loading) return "Fetching the list of supported models...";
  const phrase = providerPhrase(models);
  return phrase ? `Browse hosted models from ${phrase}.` : "Browse the models available through the hosted API.";
}

/** Whether a model's shown texts contain the filter, compared case-insensitively. */
function matchesFilter(model: Model, filter: string): boolean {
  const wanted = filter.trim().toLowerCase();
  if (!wanted) return true;
  return [model.name, model.provider, model.modality, model.description, model.model].some((text) => text.toLowerCase().includes(wanted));
}

export interface ProviderGroup {
  provider: string;
  models: Model[];
}

/** The models the filter keeps, grouped by provider in order of first appearance, list order within. */
export function groupModels(models: Model[], filter: string): ProviderGroup[] {
  const groups = new Map<string, Model[]>();
  for (const model of models) {
    if (!matchesFilter(model, filter)) continue;
    const group = groups.get(model.provider);
    if (group) group.push(model);
    else groups.set(model.provider, [model]);
  }
  return [...groups].map(([provider, members]) => ({ provider, models: members }));
}

/** Reads the stored model's JSON text; anything but a complete record throws. */
export function parseStoredModel(text: string): Model {
  const value: unknown = JSON.parse(text);
  const record = value as Record<string, unknown> | null;
  const texts = ["provider", "name", "id", "model", "description", "modality"];
  if (typeof record !== "object" || record === null || Array.isArray(record)) throw new Error("not a model record");
  for (const key of texts) if (typeof record[key] !== "string") throw new Error(`model record without ${key}`);
  if (typeof record.isAvailable !== "boolean") throw new Error("model record without isAvailable");
  return record as unknown as Model;
}

/** A short text for a count: 1500 → "1.5K", 2500000 → "2.5M". */
export function formatNumber(n: number): string {
  const scaled = (divisor: number, suffix: string) => `${(n / divisor).toFixed(1).replace(/\.0$/, "")}${suffix}`;
  if (n >= 1_000_000_000) return scaled(1_000_000_000, "B");
  if (n >= 1_000_000) return scaled(1_000_000, "M");
  if (n >= 1_000) return scaled(1_000, "K");
  return n.toLocaleString("en-US");
}
