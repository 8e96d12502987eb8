// The hosted-service section's state: the model list, the chosen model from the settings file,
// and choosing another one.
import { useCallback, useEffect, useState } from "react";
import { useHostedEnabled } from "@/settings/hosted";
import { setSupportsImages } from "@/settings/image-support";
import { invoke } from "@/shell/bridge";
import { credentialsMissing, missingHostedVariable, type HostedVariable } from "./hosted-access";
import { acceptsImages, parseStoredModel, SELECTED_DROBEL_MODEL_STORAGE_KEY, type Model } from "./hosted-models";

/** Saves the chosen hosted model, which the next hosted request names to the service. */
export function saveHostedModel(model: Model): Promise<unknown> {
  return invoke("secure_storage_save", { items: [{ key: SELECTED_DROBEL_MODEL_STORAGE_KEY, value: JSON.stringify(model) }] });
}

export function useHostedModels() {
  const drobelApiEnabled = useHostedEnabled();
  const [models, setModels] = useState<Model[]>([]);
  const [loading, setLoading] = useState(false);
  const [selected, setSelected] = useState<Model | null>(null);
  const [error, setError] = useState<string | null>(null);
  // What the hosted service still needs here: an environment variable the model list named as
  // missing, and whether the settings file lacks the credentials (null while unknown).
  const [missingVariable, setMissingVariable] = useState<HostedVariable | null>(null);
  const [noCredentials, setNoCredentials] = useState<boolean | null>(null);

  useEffect(() => {
    let shown = true;
    void (async () => {
      try {
        const stored = await invoke<Record<string, unknown> | null>("secure_storage_get");
        if (shown) setNoCredentials(credentialsMissing(stored));
        const text = stored?.[SELECTED_DROBEL_MODEL_STORAGE_KEY];
        if (typeof text === "string") {
          try {
            const model = parseStoredModel(text);
            if (shown) setSelected(model);
          } catch (e) {
            console.error("Failed to parse stored model:", e);
          }
        }
      } catch (e) {
        console.error("Failed to load stored model:", e);
      }
    })();
    void (async () => {
      setLoading(true);
      try {
        const list = await invoke<Model[]>("fetch_models");
        if (shown) setModels(Array.isArray(list) ? list : []);
      } catch (e) {
        console.error("Failed to fetch models:", e);
        if (shown) setMissingVariable(missingHostedVariable(e));
      } finally {
        if (shown) setLoading(false);
      }
    })();
    return () => {
      shown = false;
    };
  }, []);

  const choose = useCallback(
    async (model: Model) => {
      setSelected(model);
      if (drobelApiEnabled) setSupportsImages(acceptsImages(model));
      try {
        await saveHostedModel(model);
        setError(null);
      } catch (e) {
        console.error("Failed to save model selection:", e);
        setError("Failed to save model selection.");
      }
    },
    [drobelApiEnabled],
  );

  return { models, loading, selected, error, choose, missingVariable, noCredentials };
}
