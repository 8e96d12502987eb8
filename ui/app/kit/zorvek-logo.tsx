// The product logo, drawn in the current text colour: the artwork only masks a block filled with
// `currentColor`, so it follows the light and dark palettes.
import { cn } from "./cn";
import zorvekLogo from "@/app/assets/zorvek-logo.svg";

export { zorvekLogo };

export const zorvekMark =
  "data:image/svg+xml," +
  encodeURIComponent(
    '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32"><rect width="32" height="32" rx="8"/>' +
      '<path d="M10 10h12L10 22h12" fill="none" stroke="#fff" stroke-width="3" stroke-linecap="round" stroke-linejoin="round"/></svg>',
  );

export function ZorvekLogo({ variant = "full", className }: { variant?: "full" | "mark"; className?: string }) {
  const image = variant === "full" ? zorvekLogo : zorvekMark;
  return (
    <span
      data-slot="logo"
      aria-hidden="true"
      className={cn("inline-block bg-current", variant === "full" ? "h-6 w-28" : "size-8", className)}
      style={{
        maskImage: `url("${image}")`,
        WebkitMaskImage: `url("${image}")`,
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
