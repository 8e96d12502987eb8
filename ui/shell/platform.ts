// Which desktop the page runs on; picks shortcut defaults and platform hints.
export type Platform = "macos" | "windows" | "linux";

interface NavigatorWithUAData {
  userAgentData?: { platform?: string };
  platform?: string;
}

export function platformFromText(text: string): Platform {
  const lower = text.toLowerCase();
  if (lower.includes("mac")) return "macos";
  if (lower.includes("win")) return "windows";
  return "linux";
}

export function getPlatform(): Platform {
  const nav = (typeof navigator === "undefined" ? {} : navigator) as NavigatorWithUAData;
  return platformFromText(nav.userAgentData?.platform || nav.platform || "");
}

export const isMacOS = () => getPlatform() === "macos";
