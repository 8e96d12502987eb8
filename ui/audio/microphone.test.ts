import { describe, expect, it, vi } from "vitest";
import { matchInputDevice, openMicrophone } from "./microphone";

const device = (deviceId: string, label: string, kind: MediaDeviceKind = "audioinput") => ({ deviceId, label, kind });

describe("finding the chosen microphone among the web view's devices", () => {
  const devices = [device("default", "Default"), device("a1b2", "USB Mic"), device("c3d4", "Built-in Mic"), device("e5f6", "USB Mic", "audiooutput")];
  it.each([
    ["the same id", { id: "c3d4", name: "whatever" }, "c3d4"],
    ["the audio system's name as the label", { id: "alsa_input.usb", name: "USB Mic" }, "a1b2"],
    ["a label with blanks around it", { id: "alsa_input.usb", name: " Built-in Mic " }, "c3d4"],
    ["no such device", { id: "alsa_input.gone", name: "Gone Mic" }, null],
    ["an output of that name is not an input", { id: "x", name: "Speakers" }, null],
    ["an empty name matches no unlabelled device", { id: "x", name: "" }, null],
  ])("by %s", (_, choice, expected) => {
    expect(matchInputDevice([...devices, device("hidden", "")], choice)).toBe(expected);
  });
});

function fakeMedia(devicesBefore: ReturnType<typeof device>[], devicesAfter: ReturnType<typeof device>[], defaultId = "default") {
  let unlocked = false;
  const stopped: string[] = [];
  const media = {
    enumerateDevices: vi.fn(async () => (unlocked ? devicesAfter : devicesBefore) as MediaDeviceInfo[]),
    getUserMedia: vi.fn(async (constraints: MediaStreamConstraints) => {
      unlocked = true;
      const audio = constraints.audio as MediaTrackConstraints;
      const id = (audio.deviceId as ConstrainDOMStringParameters | undefined)?.exact ?? defaultId;
      const track = { stop: () => stopped.push(String(id)), getSettings: () => ({ deviceId: id }) };
      return { id: String(id), getTracks: () => [track], getAudioTracks: () => [track] } as unknown as MediaStream;
    }),
  };
  return { media: media as unknown as MediaDevices, calls: media.getUserMedia.mock.calls, stopped };
}

describe("opening the microphone", () => {
  it("asks for no device for the default choice", async () => {
    const { media, calls } = fakeMedia([], []);
    const opened = await openMicrophone({ id: "default", name: "Default" }, media);
    expect(opened.fellBack).toBe(false);
    expect(calls).toEqual([[{ audio: { channelCount: 1 } }]]);
  });

  it("finds the device by label once the labels show, and opens it exactly", async () => {
    const { media, calls, stopped } = fakeMedia([device("", "")], [device("default", "Default"), device("w1", "Test Mic")]);
    const opened = await openMicrophone({ id: "test_mic", name: "Test Mic" }, media);
    expect(opened).toMatchObject({ fellBack: false, stream: { id: "w1" } });
    expect(calls.at(-1)).toEqual([{ audio: { channelCount: 1, deviceId: { exact: "w1" } } }]);
    expect(stopped).toEqual(["default"]);
  });

  it("records from the default microphone and says so when nothing matches", async () => {
    const { media, calls } = fakeMedia([device("", "")], [device("default", "Default")]);
    const opened = await openMicrophone({ id: "gone", name: "Gone Mic" }, media);
    expect(opened).toMatchObject({ fellBack: true, stream: { id: "default" } });
    expect(calls).toHaveLength(1);
  });
});
