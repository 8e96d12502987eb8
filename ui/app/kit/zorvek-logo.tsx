// The product logo, drawn in the current text colour: the artwork only masks a block filled with
// `currentColor`, so it follows the light and dark palettes.
import { cn } from "./cn";
import zorvekLogo from "@/app/assets/zorvek-logo.svg";
// The mark is also the installed program's icon.
import zorvekMark from "@/app/assets/zorvek-mark.svg";

export { zorvekLogo, zorvekMark };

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
