// 16-bit PCM, one channel: what the in-page voice detector's utterances are sent as.
export function floatArrayToWav(samples: Float32Array, sampleRate = 16000, format = "wav"): Blob {
  const n = samples.length;
  const buffer = new ArrayBuffer(44 + 2 * n);
  const view = new DataView(buffer);
  const text = (offset: number, value: string) => {
    for (let i = 0; i < value.length; i++) view.setUint8(offset + i, value.charCodeAt(i));
  };
  const wav = format === "wav";
  text(0, "RIFF");
  view.setUint32(4, (wav ? 36 : 44) + 2 * n, true);
  text(8, wav ? "WAVE" : "FORM");
  text(12, "fmt ");
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, sampleRate, true);
  view.setUint32(28, sampleRate * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  text(36, "data");
  view.setUint32(40, 2 * n, true);
  for (let i = 0; i < n; i++) {
    const s = Math.max(-1, Math.min(1, samples[i]));
    view.setInt16(44 + 2 * i, Math.trunc(s < 0 ? s * 32768 : s * 32767), true);
  }
  return new Blob([buffer], { type: `audio/${format}` });
}
