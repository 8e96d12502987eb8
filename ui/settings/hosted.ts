// The hosted switch: whether answers, transcription and prompts go through the hosted service.
import { STORAGE_KEYS } from "./storage-keys";
import { storedFlag } from "./stored-setting";

export const hostedSetting = storedFlag(STORAGE_KEYS.DROBEL_API_ENABLED, false);

/** For request code: the switch as stored now. */
export const shouldUseDrobelAPI = (): boolean => hostedSetting.read();

/** For components: the switch, re-rendered when it changes. */
export const useHostedEnabled = (): boolean => hostedSetting.useValue();
