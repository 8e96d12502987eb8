import { useId } from "react";
import { InputField } from "./input-field";
import { Label } from "./label";
import { cn } from "./cn";
import { useTypedText } from "./use-typed-text";

// What is typed shows at once and reaches `onChange` when the keys pause or the field is left.
export function TextInput({
  label,
  placeholder,
  value,
  onChange,
  error,
  notes,
}: {
  label?: string;
  placeholder?: string;
  value: string;
  onChange: (text: string) => void;
  error?: string;
  notes?: string;
}) {
  const id = useId();
  const typed = useTypedText(value, onChange);
  return (
    <div className="flex flex-col gap-2">
      {label && <Label htmlFor={id}>{label}</Label>}
      <InputField id={id} placeholder={placeholder} aria-invalid={error ? true : undefined} className={cn(error && "border-destructive")} {...typed} />
      {error && <p className="text-destructive text-sm">{error}</p>}
      {notes && <p className="text-muted-foreground text-xs">{notes}</p>}
    </div>
  );
}
