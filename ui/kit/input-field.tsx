import type { ComponentProps } from "react";
import { cn } from "./cn";

// Text typed here is prompts, keys and templates: no autocorrection or capitalisation.
export const NO_TEXT_ASSIST = { autoComplete: "off", autoCorrect: "off", autoCapitalize: "off", spellCheck: false } as const;

// No shadows on a field: drawn in software, a shadow around the field was painted again at each
// key typed (a soft one cost the field a third of the keys a plain field takes at full typing
// speed). The focus ring is an outline, which looks the same and is drawn cheaply.
export function InputField({ className, type, ...props }: ComponentProps<"input">) {
  return (
    <input
      type={type}
      data-slot="input"
      {...NO_TEXT_ASSIST}
      className={cn(
        "placeholder:text-muted-foreground dark:bg-input/30 border-input h-9 w-full min-w-0 rounded-md border bg-transparent px-3 py-1 text-base outline-none disabled:cursor-not-allowed disabled:opacity-50 md:text-sm focus-visible:border-ring focus-visible:outline-solid focus-visible:outline-[3px] focus-visible:outline-ring/50 aria-invalid:border-destructive",
        className,
      )}
      {...props}
    />
  );
}

export function Textarea({ className, ...props }: ComponentProps<"textarea">) {
  return (
    <textarea
      data-slot="textarea"
      {...NO_TEXT_ASSIST}
      className={cn(
        "border-input placeholder:text-muted-foreground dark:bg-input/30 flex field-sizing-content min-h-16 w-full rounded-md border bg-transparent px-3 py-2 text-base outline-none disabled:cursor-not-allowed disabled:opacity-50 md:text-sm focus-visible:border-ring focus-visible:outline-solid focus-visible:outline-[3px] focus-visible:outline-ring/50",
        className,
      )}
      {...props}
    />
  );
}
