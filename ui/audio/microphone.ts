// Opening the microphone chosen on the audio page. The audio page lists the audio system's device
// names, while the web view knows its devices by ids of its own: the choice is found among the web
// view's inputs by id, then by label, and when neither matches the default microphone is used and
// the caller is told so, instead of every recording failing on an impossible constraint.
export interface InputChoice {
  id: string;
  name: string;
}

export interface OpenedMicrophone {
  stream: MediaStream;
  /** The chosen device was not found; the default microphone records instead. */
  fellBack: boolean;
}

function usesDefaultMicrophone(choice: InputChoice): boolean {
  return choice.id === "" || choice.id === "default";
}

/** The web view's id of the chosen input: same id first, then the same label; null when none. */
export function matchInputDevice(devices: Pick<MediaDeviceInfo, "deviceId" | "kind" | "label">[], choice: InputChoice): string | null {
  const inputs = devices.filter((d) => d.kind === "audioinput");
  const byId = inputs.find((d) => d.deviceId === choice.id);
  if (byId) return byId.deviceId;
  const name = choice.name.trim();
  const byLabel = name ? inputs.find((d) => d.label.trim() === name) : undefined;
  return byLabel ? byLabel.deviceId : null;
}

const MICROPHONE_CONSTRAINTS: MediaTrackConstraints = { channelCount: 1 };

export async function openMicrophone(choice: InputChoice, media: MediaDevices = navigator.mediaDevices): Promise<OpenedMicrophone> {
  const open = (deviceId?: string) =>
    media.getUserMedia({ audio: deviceId ? { ...MICROPHONE_CONSTRAINTS, deviceId: { exact: deviceId } } : MICROPHONE_CONSTRAINTS });
  if (usesDefaultMicrophone(choice)) return { stream: await open(), fellBack: false };
  let matched = matchInputDevice(await media.enumerateDevices(), choice);
  if (matched) return { stream: await open(matched), fellBack: false };
  // Labels are hidden until the page may use a microphone: open the default one, then look again.
  const fallback = await open();
  matched = matchInputDevice(await media.enumerateDevices(), choice);
  if (!matched) return { stream: fallback, fellBack: true };
  const fallbackDevice = fallback.getAudioTracks()[0]?.getSettings().deviceId;
  if (fallbackDevice === matched) return { stream: fallback, fellBack: false };
  for (const track of fallback.getTracks()) track.stop();
  return { stream: await open(matched), fellBack: false };
}

export const FALLBACK_NOTE = (name: string) => `"${name}" is not available here; using the default microphone.`;
