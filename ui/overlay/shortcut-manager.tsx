// The shortcuts page: one card per action with its switch, its combination and a recorder; every
// change is stored and the whole set sent to the native side, which registers it system-wide.
import { useCallback, useEffect, useState } from "react";
import { Button } from "@/kit/button";
import { Card, CardContent } from "@/kit/card";
import { Switch } from "@/kit/switch";
import { cn } from "@/kit/cn";
import { PageLayout } from "@/kit/layouts/page-layout";
import { isMacOS } from "@/shell/platform";
import { invoke } from "@/shell/bridge";
import { ShortcutRecorder } from "./shortcut-recorder";
import {
  checkShortcutConflicts,
  formatShortcutKeyForDisplay,
  getAllShortcutActions,
  getPlatformDefaultKey,
  getShortcutsConfig,
  MOVE_WINDOW_ACTION,
  resetShortcutsToDefaults,
  updateShortcutBinding,
  type ShortcutAction,
  type ShortcutBinding,
} from "./shortcuts-config";

type Bindings = Record<string, ShortcutBinding>;

function conflictText(key: string, actionIds: string[], actions: ShortcutAction[]): string {
  const names = actionIds.map((id) => actions.find((a) => a.id === id)?.name ?? id);
  return `Shortcut "${key}" is already used by: ${names.join(", ")}`;
}

function ShortcutManager() {
  const [actions, setActions] = useState<ShortcutAction[]>([]);
  const [bindings, setBindings] = useState<Bindings>({});
  const [editing, setEditing] = useState<string | null>(null);
  const [errors, setErrors] = useState<string[]>([]);
  const [busy, setBusy] = useState(false);

  const load = useCallback(() => {
    setActions(getAllShortcutActions());
    setBindings(getShortcutsConfig().bindings);
  }, []);
  useEffect(load, [load]);

  const apply = async (next: Bindings) => {
    setBusy(true);
    try {
      await invoke("update_shortcuts", { config: { bindings: next } });
    } catch (error) {
      console.error("Failed to apply shortcuts:", error);
      setErrors([`Failed to apply shortcuts: ${String(error)}`]);
    } finally {
      setBusy(false);
    }
  };

  const toggle = async (id: string, enabled: boolean) => {
    const binding = bindings[id];
    if (!binding) return;
    // Two enabled actions on one combination: the second would never fire.
    const conflict = enabled ? checkShortcutConflicts(binding.key, id) : null;
    if (conflict) {
      setErrors([conflictText(binding.key, conflict.actions, actions)]);
      return;
    }
    const next = { ...bindings, [id]: { ...binding, enabled } };
    setBindings(next);
    setErrors([]);
    updateShortcutBinding(id, binding.key, enabled);
    await apply(next);
  };

  const save = async (id: string, key: string) => {
    const conflict = checkShortcutConflicts(key, id);
    if (conflict) {
      setErrors([conflictText(key, conflict.actions, actions)]);
      return;
    }
    const binding = { ...(bindings[id] ?? { action: id, key: "", enabled: true }), key };
    const next = { ...bindings, [id]: binding };
    setBindings(next);
    updateShortcutBinding(id, key, binding.enabled);
    setEditing(null);
    setErrors([]);
    await apply(next);
  };

  const reset = async () => {
    setBusy(true);
    try {
      const defaults = resetShortcutsToDefaults();
      await apply(defaults.bindings);
      setBindings(defaults.bindings);
      setErrors([]);
      setEditing(null);
      load();
    } catch (error) {
      console.error("Failed to reset shortcuts:", error);
      setErrors(["Failed to reset shortcuts. Please try again."]);
    } finally {
      setBusy(false);
    }
  };

  const count = actions.length;
  return (
    <div className="flex flex-col gap-4">
      <div className="flex items-center justify-between">
        <div>
          <h2 className="text-base font-semibold">Keyboard Shortcuts</h2>
          <p className="text-muted-foreground text-sm">
            {count} shortcut{count === 1 ? "" : "s"} configured
          </p>
        </div>
        <Button size="sm" variant="outline" title="Reset all shortcuts to platform defaults" disabled={busy} onClick={() => void reset()}>
          Reset
        </Button>
      </div>
      {errors.length > 0 && (
        <div role="alert" className="border-destructive/50 text-destructive rounded-md border px-3 py-2 text-sm">
          {errors.map((error) => (
            <p key={error}>{error}</p>
          ))}
        </div>
      )}
      {actions.map((action) => {
        const binding = bindings[action.id] ?? { action: action.id, key: getPlatformDefaultKey(action), enabled: true };
        return (
          <Card key={action.id} data-action={action.id} className={cn("py-4", !binding.enabled && "opacity-60")}>
            <CardContent>
              {editing === action.id ? (
                <ShortcutRecorder
                  actionId={action.id}
                  disabled={busy}
                  onSave={(key) => void save(action.id, key)}
                  onCancel={() => {
                    setEditing(null);
                    setErrors([]);
                  }}
                />
              ) : (
                <div className="flex items-center gap-4">
                  <Switch
                    aria-label={`Enable ${action.name}`}
                    checked={binding.enabled}
                    disabled={busy}
                    onCheckedChange={(value) => void toggle(action.id, value)}
                  />
                  <div className="min-w-0 flex-1">
                    <p className="text-sm font-medium">{action.name}</p>
                    <p className="text-muted-foreground text-xs">{action.description}</p>
                  </div>
                  <kbd className="bg-muted rounded px-2 py-1 font-mono text-xs">
                    {formatShortcutKeyForDisplay(binding.key)}
                    {action.id === MOVE_WINDOW_ACTION ? " + (← ↑ ↓ →)" : ""}
                  </kbd>
                  <Button
                    size="sm"
                    variant="outline"
                    title="Change this shortcut"
                    disabled={busy}
                    onClick={() => {
                      setEditing(action.id);
                      setErrors([]);
                    }}
                  >
                    Change
                  </Button>
                </div>
              )}
            </CardContent>
          </Card>
        );
      })}
      <p className="text-muted-foreground text-xs">💡 Shortcuts work globally, even when the app is hidden</p>
    </div>
  );
}

export function Shortcuts() {
  return (
    <PageLayout title="Keyboard Shortcuts" description={`Move the bar with ${isMacOS() ? "Command" : "Ctrl"} and the arrow keys while it has focus.`}>
      <ShortcutManager />
    </PageLayout>
  );
}
