// The voice-activity settings the native segmenter runs with, their sensitivity presets and the
// numbers the settings panel shows for them.
export interface VadConfig {
  enabled: boolean;
  hop_size: number;
  sensitivity_rms: number;
  peak_threshold: number;
  silence_chunks: number;
  min_speech_chunks: number;
  pre_speech_chunks: number;
  noise_gate_threshold: number;
  max_recording_duration_secs: number;
}

export const DEFAULT_VAD_CONFIG: VadConfig = {
  enabled: true,
  hop_size: 1024,
  sensitivity_rms: 0.012,
  peak_threshold: 0.035,
  silence_chunks: 45,
  min_speech_chunks: 7,
  pre_speech_chunks: 12,
  noise_gate_threshold: 0.003,
  max_recording_duration_secs: 180,
};

export type SensitivityPresetKey = "low" | "normal" | "high";

export interface SensitivityPreset {
  sensitivity_rms: number;
  noise_gate_threshold: number;
  label: string;
  description: string;
}

export const SENSITIVITY_PRESETS: Record<SensitivityPresetKey, SensitivityPreset> = {
  low: { sensitivity_rms: 0.015, noise_gate_threshold: 0.005, label: "Low", description: "Only picks up clear, loud speech" },
  normal: {
    sensitivity_rms: 0.012,
    noise_gate_threshold: 0.003,
    label: "Normal",
    description: "Balanced for typical conversations",
  },
  high: { sensitivity_rms: 0.008, noise_gate_threshold: 0.002, label: "High", description: "Picks up quieter speech" },
};

export const PRESET_ORDER: readonly SensitivityPresetKey[] = ["low", "normal", "high"];

const PRESET_TOLERANCE = 0.001;

/** The first preset whose two values both lie within 0.001 of the configuration's, else "custom". */
export function activePreset(config: VadConfig): SensitivityPresetKey | "custom" {
  // A hair of slack keeps 0.0125 against 0.012 inside the tolerance despite binary fractions.
  const near = (a: number, b: number) => Math.abs(a - b) <= PRESET_TOLERANCE + 1e-12;
  for (const key of PRESET_ORDER) {
    const preset = SENSITIVITY_PRESETS[key];
    if (near(config.sensitivity_rms, preset.sensitivity_rms) && near(config.noise_gate_threshold, preset.noise_gate_threshold)) return key;
  }
  return "custom";
}

/** Whole minutes of the manual take limit, halves rounded up: 90 s reads "2 min". */
export function maxDurationMinutes(config: VadConfig): number {
  return Math.round(config.max_recording_duration_secs / 60);
}

/** The silence label always assumes 44100 samples per second, whatever rate the capture runs at. */
export function silenceSecondsText(config: VadConfig): string {
  return `${((config.silence_chunks * config.hop_size) / 44100).toFixed(1)}s`;
}

/** Every key back to its default except the mode, which the user chose separately. */
export function resetToDefaults(config: VadConfig): VadConfig {
  return { ...DEFAULT_VAD_CONFIG, enabled: config.enabled };
}

/** The output device id as the capture command takes it: null for the system's default. */
export function captureDeviceId(outputId: string): string | null {
  return outputId === "default" ? null : outputId;
}
