// A level meter for the recorder: the microphone's spectrum as grey bars mirrored around a centre
// line, or, until the stream is there, a gentle synthetic spectrum from a few oscillators.
import { useEffect, useRef } from "react";

const AUDIO_CONFIG = {
  FFT_SIZE: 512,
  SMOOTHING: 0.8,
  MIN_BAR_HEIGHT: 2,
  MIN_BAR_WIDTH: 2,
  BAR_SPACING: 4,
  COLOR: { MIN_INTENSITY: 100, MAX_INTENSITY: 255, INTENSITY_RANGE: 155 },
} as const;

const IDLE_FREQUENCIES = [120, 240, 350, 500, 800, 1200, 2000, 3500];

/** Draws one frame of bins (0..255) onto a canvas context of the given size. */
function drawBars(ctx: CanvasRenderingContext2D, bins: Uint8Array, width: number, height: number): void {
  ctx.clearRect(0, 0, width, height);
  const barWidth = Math.max(AUDIO_CONFIG.MIN_BAR_WIDTH, width / bins.length - AUDIO_CONFIG.BAR_SPACING);
  const centre = height / 2;
  let x = 0;
  for (const value of bins) {
    const v = value / 255;
    const barHeight = Math.max(AUDIO_CONFIG.MIN_BAR_HEIGHT, v * centre);
    const grey = Math.floor(v * AUDIO_CONFIG.COLOR.INTENSITY_RANGE) + AUDIO_CONFIG.COLOR.MIN_INTENSITY;
    ctx.fillStyle = `rgb(${grey}, ${grey}, ${grey})`;
    ctx.fillRect(x, centre - barHeight, barWidth, barHeight);
    ctx.fillRect(x, centre, barWidth, barHeight);
    x += barWidth + AUDIO_CONFIG.BAR_SPACING;
  }
}

export function AudioVisualizer({ stream, isRecording }: { stream: MediaStream | null; isRecording: boolean }) {
  const canvasRef = useRef<HTMLCanvasElement | null>(null);

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!isRecording || !canvas || typeof AudioContext === "undefined") return;
    const audio = new AudioContext();
    const analyser = audio.createAnalyser();
    analyser.fftSize = AUDIO_CONFIG.FFT_SIZE;
    analyser.smoothingTimeConstant = AUDIO_CONFIG.SMOOTHING;
    let idle: ReturnType<typeof setInterval> | undefined;
    const oscillators: OscillatorNode[] = [];
    if (stream) {
      audio.createMediaStreamSource(stream).connect(analyser);
    } else {
      const gains = IDLE_FREQUENCIES.map((frequency, i) => {
        const osc = audio.createOscillator();
        osc.type = i % 2 === 0 ? "sine" : "triangle";
        osc.frequency.value = frequency;
        const gain = audio.createGain();
        gain.gain.value = 0.01;
        osc.connect(gain).connect(analyser);
        osc.start();
        oscillators.push(osc);
        return gain;
      });
      idle = setInterval(() => {
        const now = Date.now();
        gains.forEach((gain, i) => {
          const wave = Math.sin(now / (200 + 50 * i)) * 0.5 + 0.5;
          const burst = Math.random() > 0.7 ? 0.1 * Math.random() : 0;
          gain.gain.linearRampToValueAtTime((0.02 + Math.random() * 0.08) * wave + burst, audio.currentTime + 0.05);
        });
      }, 100);
    }

    const fit = () => {
      const box = canvas.parentElement?.getBoundingClientRect();
      if (!box) return;
      const ratio = window.devicePixelRatio || 1;
      canvas.width = Math.max(0, (box.width - 2) * ratio);
      canvas.height = Math.max(0, (box.height - 2) * ratio);
      canvas.style.width = `${Math.max(0, box.width - 2)}px`;
      canvas.style.height = `${Math.max(0, box.height - 2)}px`;
    };
    fit();
    window.addEventListener("resize", fit);

    const bins = new Uint8Array(analyser.frequencyBinCount);
    const ctx = canvas.getContext("2d");
    let frame = 0;
    const draw = () => {
      analyser.getByteFrequencyData(bins);
      if (ctx) drawBars(ctx, bins, canvas.width, canvas.height);
      frame = requestAnimationFrame(draw);
    };
    frame = requestAnimationFrame(draw);

    return () => {
      cancelAnimationFrame(frame);
      clearInterval(idle);
      window.removeEventListener("resize", fit);
      for (const osc of oscillators) osc.stop();
      void audio.close();
    };
  }, [stream, isRecording]);

  return <canvas ref={canvasRef} aria-label="Microphone level" className="block" />;
}
