// Automatic (voice activity) or manual takes.
import { cn } from "@/kit/cn";

export function ModeSwitcher({ automatic, onChange, disabled }: { automatic: boolean; onChange: (automatic: boolean) => void; disabled: boolean }) {
  const option = (value: boolean, label: string, note: string) => (
    <button
      type="button"
      aria-pressed={automatic === value}
      onClick={() => onChange(value)}
      className={cn(
        "flex flex-1 flex-col items-center rounded-md px-2 py-1 text-xs whitespace-nowrap",
        automatic === value ? "bg-primary text-primary-foreground" : "hover:bg-muted text-muted-foreground",
      )}
    >
      <span className="font-medium">{label}</span>
      <span className="text-[10px] opacity-80">{note}</span>
    </button>
  );
  return (
    <div
      role="group"
      aria-label="Listening mode"
      aria-disabled={disabled}
      className={cn("bg-muted/50 flex gap-1 rounded-lg p-0.5", disabled && "pointer-events-none opacity-50")}
    >
      {option(true, "Auto-detect", "(voice activity)")}
      {option(false, "Manual", "(press to record)")}
    </div>
  );
}
