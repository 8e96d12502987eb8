// The product logo, drawn in the current text colour: the artwork only masks a block filled with
// `currentColor`, so it follows the light and dark palettes.
import { cn } from "./cn";
import zorvekLogo from "@/kit/assets/zorvek-logo.svg";

export function ZorvekLogo({ variant = "full", className }: { variant?: "full" | "mark"; className?: string }) {
  // The mark (also the installed program's icon, app/assets/zorvek-mark.svg) is a filled square
  // with the letter cut out of it: as a mask its opaque square would hide the letter, so it is
  // drawn as itself, the square in the text colour, the letter in the background's.
  if (variant === "mark") {
    return (
      <svg data-slot="logo" aria-hidden="true" viewBox="0 0 32 32" className={cn("inline-block size-8", className)}>
        <rect width="32" height="32" rx="8" fill="currentColor" />
        <path d="M10 10h12L10 22h12" fill="none" stroke="var(--background)" strokeWidth="3" strokeLinecap="round" strokeLinejoin="round" />
      </svg>
    );
  }
  return (
    <span
      data-slot="logo"
      aria-hidden="true"
      className={cn("inline-block h-6 w-28 bg-current", className)}
      style={{
        maskImage: `url("${zorvekLogo}")`,
        WebkitMaskImage: `url("${zorvekLogo}")`,
        maskRepeat: "no-repeat",
        WebkitMaskRepeat: "no-repeat",
        maskSize: "contain",
        WebkitMaskSize: "contain",
        maskPosition: "left center",
        WebkitMaskPosition: "left center",
      }}
    />
  );
}
