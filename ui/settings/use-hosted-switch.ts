// The hosted switch as its settings card turns it: the image rule follows at once.
import { hostedSetting, useHostedEnabled } from "./hosted";
import { applyImageSupport } from "./image-support";
import { useProviderChoice } from "./provider-choice";

export function useHostedSwitch(): [boolean, (enabled: boolean) => Promise<void>] {
  const enabled = useHostedEnabled();
  const ai = useProviderChoice("AI");
  const setEnabled = async (on: boolean) => {
    hostedSetting.write(on);
    await applyImageSupport(on, ai.selected.provider, ai.all);
  };
  return [enabled, setEnabled];
}
