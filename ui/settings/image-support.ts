// Whether the chosen model accepts images.
import { invoke } from "@/shell/bridge";
import type { CurlProvider } from "./provider-catalogue";
import { STORAGE_KEYS } from "./storage-keys";
import { storedSetting } from "./stored-setting";

/** Whether the chosen model takes images; stored, so the other window follows the choice made here. */
const supportsImagesSetting = storedSetting<boolean>(STORAGE_KEYS.SUPPORTS_IMAGES, (text) => text === "true", String, true);

export const useSupportsImages = (): boolean => supportsImagesSetting.useValue();
export const setSupportsImages = (supported: boolean): void => supportsImagesSetting.write(supported);

/** With the hosted service off: the selected template must have an image placeholder. */
export function providerSupportsImages(providerId: string, providers: CurlProvider[]): boolean {
  const provider = providers.find((p) => p.id === providerId);
  return provider ? provider.curl.includes("{{IMAGE}}") : true;
}

/** With the hosted service on: the chosen hosted model's modality must mention images. */
export function hostedModelSupportsImages(storedModel: unknown): boolean {
  if (typeof storedModel !== "string") return false;
  try {
    const model: unknown = JSON.parse(storedModel);
    if (typeof model !== "object" || model === null) return false;
    const modality = (model as { modality?: unknown }).modality;
    return typeof modality === "string" && modality.includes("image");
  } catch {
    return false;
  }
}

/** Reads the chosen hosted model from the settings file; any failure means no images. */
async function hostedSupportsImages(): Promise<boolean> {
  try {
    const stored = await invoke<{ selected_drobel_model?: unknown } | null>("secure_storage_get");
    return hostedModelSupportsImages(stored?.selected_drobel_model);
  } catch (error) {
    console.debug("Failed to check Drobel model image support:", error);
    return false;
  }
}

// Every application of the image rule takes a ticket; a result is used only while its ticket is
// the newest, so a slow settings-file reply cannot overwrite a later answer.
let imageCheck = 0;

/** Applies the image rule of the hosted service or of the chosen provider among `providers`. */
export async function applyImageSupport(hosted: boolean, providerId: string, providers: CurlProvider[]): Promise<void> {
  const ticket = ++imageCheck;
  const supported = hosted ? await hostedSupportsImages() : providerSupportsImages(providerId, providers);
  if (ticket === imageCheck) setSupportsImages(supported);
}
