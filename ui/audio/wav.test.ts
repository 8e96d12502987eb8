import { describe, expect, it } from "vitest";
import { floatArrayToWav } from "./wav";

// The test DOM's Blob has no arrayBuffer(); its FileReader reads one.
function bytes(blob: Blob): Promise<Uint8Array> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(blob);
  });
}

describe("floatArrayToWav", () => {
  it("writes the 44-byte header and the samples as 16-bit little-endian integers", async () => {
    const blob = floatArrayToWav(new Float32Array([0, 0.5, -0.5, 1.5, -1.5, 1, -1]));
    expect(blob.type).toBe("audio/wav");
    // prettier-ignore
    const header = [
      0x52,
      0x49,
      0x46,
      0x46,
      0x32,
      0x00,
      0x00,
      0x00,
      0x57,
      0x41,
      0x56,
      0x45, // "RIFF", 36 + 14, "WAVE"
      0x66,
      0x6d,
      0x74,
      0x20,
      0x10,
      0x00,
      0x00,
      0x00,
      0x01,
      0x00,
      0x01,
      0x00, // "fmt ", 16, PCM, mono
      0x80,
      0x3e,
      0x00,
      0x00,
      0x00,
      0x7d,
      0x00,
      0x00,
      0x02,
      0x00,
      0x10,
      0x00, // 16000 Hz, 32000 B/s, 2, 16 bits
      0x64,
      0x61,
      0x74,
      0x61,
      0x0e,
      0x00,
      0x00,
      0x00, // "data", 14 bytes
    ];
    const data = await bytes(blob);
    expect([...data.slice(0, 44)]).toEqual(header);
    const samples = [...new Int16Array(data.slice(44).buffer)];
    expect(samples).toEqual([0, 16383, -16384, 32767, -32768, 32767, -32768]);
  });

  it("sizes one second at 16 kHz as 44 + 32,000 bytes and carries another rate", async () => {
    expect(floatArrayToWav(new Float32Array(16000)).size).toBe(32044);
    const data = await bytes(floatArrayToWav(new Float32Array(3), 48000));
    expect(new DataView(data.buffer).getUint32(24, true)).toBe(48000);
    expect(new DataView(data.buffer).getUint32(28, true)).toBe(96000);
  });

  it("names another format in the header and the type", async () => {
    const blob = floatArrayToWav(new Float32Array(2), 16000, "aiff");
    const data = await bytes(blob);
    expect(blob.type).toBe("audio/aiff");
    expect(String.fromCharCode(...data.slice(8, 12))).toBe("FORM");
    expect(new DataView(data.buffer).getUint32(4, true)).toBe(48);
  });
});
