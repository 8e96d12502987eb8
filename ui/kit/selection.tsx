import { Loader2Icon } from "lucide-react";
import { Select, SelectContent, SelectGroup, SelectItem, SelectLabel, SelectTrigger, SelectValue } from "./select";

export interface SelectionOption {
  value: string;
  label: string;
  isCustom?: boolean;
}

export function Selection({
  selected,
  onChange,
  options,
  placeholder,
  isLoading = false,
  disabled = false,
}: {
  selected?: string;
  onChange: (value: string) => void;
  options: SelectionOption[];
  placeholder?: string;
  isLoading?: boolean;
  disabled?: boolean;
}) {
  const custom = options.filter((o) => o.isCustom);
  const builtIn = options.filter((o) => !o.isCustom);
  return (
    <Select value={selected} onValueChange={onChange} disabled={disabled || isLoading}>
      <SelectTrigger className="w-full">
        {isLoading ? (
          <span className="flex items-center gap-2">
            Loading... <Loader2Icon className="animate-spin" />
          </span>
        ) : (
          <SelectValue placeholder={placeholder} />
        )}
      </SelectTrigger>
      <SelectContent>
        {custom.length > 0 && (
          <SelectGroup>
            <SelectLabel>Custom AI Providers</SelectLabel>
            {custom.map((o) => (
              <SelectItem key={o.value} value={o.value}>
                {o.label}
              </SelectItem>
            ))}
          </SelectGroup>
        )}
        {builtIn.map((o) => (
          <SelectItem key={o.value} value={o.value}>
            {o.label}
          </SelectItem>
        ))}
      </SelectContent>
    </Select>
  );
}
