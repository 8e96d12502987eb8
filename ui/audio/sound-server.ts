// Audio on Linux goes through the user's sound server (PulseAudio, or PipeWire's PulseAudio
// service). When audio fails, the native side says whether a server answers at all, so the pages
// can name that cause and how to mend it instead of a permission or a device.
import { invoke } from "@/shell/bridge";

export const NO_SOUND_SERVER_TITLE = "No Sound Server";
export const NO_SOUND_SERVER_TEXT = "Zorvek hears audio through a PulseAudio sound server, and none is running. Start one, then check again:";
/** How to start one: [what runs it, the command]. */
export const START_SOUND_SERVER: [string, string][] = [
  ["PulseAudio", "pulseaudio --start"],
  ["PipeWire", "systemctl --user start pipewire-pulse"],
];
export const NO_SOUND_SERVER_MIC_TEXT =
  'The microphone needs a sound server, and none is running. Start PulseAudio ("pulseaudio --start") or PipeWire\'s PulseAudio service ("systemctl --user start pipewire-pulse"), then try again.';

/** Whether a sound server answers. A check that cannot be made claims nothing: true. */
export async function soundServerRunning(): Promise<boolean> {
  try {
    return await invoke<boolean>("check_sound_server");
  } catch (error) {
    console.error("Sound server check failed:", error);
    return true;
  }
}
