// Records one key combination while it is shown, named as the native side grabs it on the user's
// layout: letters by the letter typed, digits and punctuation by the key's place (keyNameOf).
import { useEffect, useState } from "react";
import { Button } from "@/kit/button";
import { isMacOS } from "@/shell/platform";
import { invoke } from "@/shell/bridge";
import { formatShortcutKeyForDisplay, keyNameOf, MOVE_WINDOW_ACTION, validateShortcutKey } from "./shortcuts-config";

const ARROWS = new Set(["up", "down", "left", "right"]);

/** The recorder's reading of one key press: the parts it captures, or the message it shows. */
export function readKeyDown(
  event: Pick<KeyboardEvent, "code" | "key" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey">,
  moveRecorder: boolean,
  mac = isMacOS(),
): { parts: string[] } | { message: string } {
  const modifiers: string[] = [];
  if (event.metaKey || event.ctrlKey) modifiers.push(mac ? "cmd" : "ctrl");
  if (event.altKey) modifiers.push("alt");
  if (event.shiftKey) modifiers.push("shift");
  const named = keyNameOf(event);
  const key = named === "modifier" ? null : named;

  if (moveRecorder) {
    if (key && ARROWS.has(key)) return { message: "Arrow keys are automatic for Move Window. Only set modifiers." };
    if (modifiers.length === 0) return { message: "Must include at least one modifier (Cmd/Ctrl/Alt/Shift)" };
    return { parts: modifiers };
  }
  // Modifiers held on the way to a combination are not one yet: it needs its key.
  if (!key || modifiers.length === 0) return { message: "Must include at least one modifier (Cmd/Ctrl/Alt/Shift) and one key" };
  return { parts: [...modifiers, key] };
}

export function ShortcutRecorder({
  onSave,
  onCancel,
  disabled = false,
  actionId,
}: {
  onSave: (key: string) => void;
  onCancel: () => void;
  disabled?: boolean;
  actionId: string;
}) {
  const moveRecorder = actionId === MOVE_WINDOW_ACTION;
  const minimum = moveRecorder ? 1 : 2;
  const [parts, setParts] = useState<string[]>([]);
  const [message, setMessage] = useState("");

  useEffect(() => {
    window.focus();
    const onKeyDown = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopPropagation();
      const read = readKeyDown(event, moveRecorder);
      if ("message" in read) {
        setMessage(read.message);
      } else {
        setParts(read.parts);
        setMessage("");
      }
    };
    const onKeyUp = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopPropagation();
    };
    window.addEventListener("keydown", onKeyDown, true);
    window.addEventListener("keyup", onKeyUp, true);
    return () => {
      window.removeEventListener("keydown", onKeyDown, true);
      window.removeEventListener("keyup", onKeyUp, true);
    };
  }, [moveRecorder]);

  const save = async () => {
    if (parts.length < minimum) {
      setMessage(moveRecorder ? "Move Window needs at least one modifier" : "Shortcut must have at least one modifier and one key");
      return;
    }
    const key = parts.join("+");
    if (!moveRecorder && !validateShortcutKey(key)) return setMessage("Invalid shortcut combination");
    // The native side checks what it will grab: the key itself, or for Move Window the modifiers
    // with each arrow. Stored unchecked, a refused move binding would be sent again at every start.
    const combinations = moveRecorder ? [...ARROWS].map((arrow) => `${key}+${arrow}`) : [key];
    try {
      for (const combination of combinations) {
        if (await invoke<boolean>("validate_shortcut_key", { key: combination })) continue;
        return setMessage(
          moveRecorder
            ? `This shortcut combination is not supported: ${formatShortcutKeyForDisplay(key)} with the arrow keys would take them from every other application. Add Ctrl, Alt or Cmd.`
            : "This shortcut combination is not supported",
        );
      }
    } catch {
      return setMessage("Failed to validate shortcut");
    }
    onSave(key);
  };

  const cancel = () => {
    setParts([]);
    setMessage("");
    onCancel();
  };

  const captured = parts.length >= minimum;
  const hint = moveRecorder ? "Press modifier keys (e.g., Cmd+Shift). Arrow keys work automatically." : "Press a key combination now (e.g., Cmd+Shift+K)";
  return (
    <div className="flex flex-col gap-3" data-testid="shortcut-recorder">
      <div className="rounded-md border border-dashed px-3 py-2 font-mono text-sm" aria-live="polite">
        ⌨️ {parts.length > 0 ? formatShortcutKeyForDisplay(parts.join("+")) : "Waiting for keys..."}
      </div>
      <p className={message ? "text-destructive text-xs" : "text-muted-foreground text-xs"} role={message ? "alert" : undefined}>
        {message || hint}
      </p>
      {captured && !message && <p className="text-xs text-green-600">✓ Shortcut captured! Click "Save" to apply.</p>}
      <div className="flex gap-2">
        <Button size="sm" title="Save shortcut" disabled={disabled || !captured} onClick={() => void save()}>
          Save
        </Button>
        <Button size="sm" variant="outline" title="Cancel" disabled={disabled} onClick={cancel}>
          Cancel
        </Button>
      </div>
    </div>
  );
}
