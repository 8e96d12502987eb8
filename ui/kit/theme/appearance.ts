// Pure rules for the appearance the theme provider puts on the root element.
export type Theme = "light" | "dark" | "system";

export const DEFAULT_THEME: Theme = "light";
export const DEFAULT_TRANSPARENCY = 10;

function isTheme(value: unknown): value is Theme {
  return value === "light" || value === "dark" || value === "system";
}

/** A stored theme, or the default for anything else. */
export function parseTheme(text: string | null, fallback: Theme = DEFAULT_THEME): Theme {
  return isTheme(text) ? text : fallback;
}

/** A stored transparency: a base-10 integer clamped to 0..100; text that is no number gives 10. */
export function parseTransparency(text: string | null): number {
  if (text === null) return DEFAULT_TRANSPARENCY;
  const value = Number.parseInt(text, 10);
  if (Number.isNaN(value)) return DEFAULT_TRANSPARENCY;
  return Math.min(100, Math.max(0, value));
}

/** The palette class for a theme: "system" follows the system's preference. */
export function themeClass(theme: Theme, systemPrefersDark: boolean): "light" | "dark" {
  if (theme === "system") return systemPrefersDark ? "dark" : "light";
  return theme;
}

/** The CSS variables that make cards and popovers see-through. */
export function transparencyVariables(transparency: number): { "--opacity": string; "--backdrop-blur": string } {
  const t = Number.isFinite(transparency) ? Math.min(100, Math.max(0, Math.round(transparency))) : DEFAULT_TRANSPARENCY;
  return {
    "--opacity": String((100 - t) / 100),
    "--backdrop-blur": t > 0 ? "blur(12px)" : "none",
  };
}
