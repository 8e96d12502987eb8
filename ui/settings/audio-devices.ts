// The microphone and the output whose sound the system-audio assistant hears.
import { STORAGE_KEYS } from "./storage-keys";
import { storedSetting } from "./stored-setting";
import { EMPTY_AUDIO_DEVICES, parseSelectedAudioDevices, type SelectedAudioDevices } from "./stored-values";

const audioDevicesSetting = storedSetting<SelectedAudioDevices>(
  STORAGE_KEYS.SELECTED_AUDIO_DEVICES,
  parseSelectedAudioDevices,
  (devices) => JSON.stringify(devices),
  EMPTY_AUDIO_DEVICES,
);

export function useAudioDevices(): [SelectedAudioDevices, (devices: SelectedAudioDevices) => void] {
  return [audioDevicesSetting.useValue(), audioDevicesSetting.write];
}
