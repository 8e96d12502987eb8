// The audio devices the native side lists, and the stored choice of microphone and output kept in
// step with them.
import type { AudioDeviceChoice, SelectedAudioDevices } from "@/settings/stored-values";
import type { Platform } from "@/shell/platform";

export interface AudioDevice {
  id: string;
  name: string;
  is_default: boolean;
}

export function keepDeviceFields(list: unknown): AudioDevice[] {
  if (!Array.isArray(list)) return [];
  return list
    .filter((d): d is Record<string, unknown> => typeof d === "object" && d !== null)
    .map((d) => ({ id: String(d.id ?? ""), name: String(d.name ?? ""), is_default: d.is_default === true }));
}

/** The list's default device, else its first, else none. */
function fallbackChoice(devices: AudioDevice[]): AudioDeviceChoice {
  const chosen = devices.find((d) => d.is_default) ?? devices[0];
  return chosen ? { id: chosen.id, name: chosen.name } : { id: "", name: "" };
}

/** The stored choice with a device that is no longer listed replaced; null when nothing changes. */
export function reconcileSelection(stored: SelectedAudioDevices, inputs: AudioDevice[], outputs: AudioDevice[]): SelectedAudioDevices | null {
  const inputMissing = !inputs.some((d) => d.id === stored.input.id);
  const outputMissing = !outputs.some((d) => d.id === stored.output.id);
  if (!inputMissing && !outputMissing) return null;
  return {
    input: inputMissing ? fallbackChoice(inputs) : stored.input,
    output: outputMissing ? fallbackChoice(outputs) : stored.output,
  };
}

export function deviceLabel(device: AudioDevice): string {
  return device.is_default ? `${device.name} (Default)` : device.name;
}

export function getOsInstructions(platform: Platform | string): { microphone: string; output: string } {
  switch (platform) {
    case "macos":
      return { microphone: "System Preferences → Sound → Input", output: "System Preferences → Sound → Output" };
    case "windows":
      return { microphone: "Settings → System → Sound → Input", output: "Settings → System → Sound → Output" };
    case "linux":
      return { microphone: "Sound Settings → Input Devices", output: "Sound Settings → Output Devices" };
    default:
      return { microphone: "your system's sound settings", output: "your system's sound settings" };
  }
}
