import { Switch } from "@/kit/switch";
import { useWindowPrefs } from "@/settings/window-prefs";
import { SettingRow, SettingsSection } from "@/kit/layouts/section";

export function AutostartToggle({ className }: { className?: string }) {
  const { customizable, toggleAutostart } = useWindowPrefs();
  const on = customizable.autostart?.isEnabled ?? true;
  return (
    <SettingsSection id="autostart" title="Launch on Startup" description="Automatically open Zorvek when your system starts" className={className}>
      <SettingRow
        label="Open on Start"
        line={on ? "Zorvek will launch automatically on system startup" : "Zorvek will not launch automatically"}
        control={<Switch aria-label="Toggle autostart" checked={on} onCheckedChange={(value) => void toggleAutostart(value)} />}
      />
    </SettingsSection>
  );
}

export function AppIconToggle({ className }: { className?: string }) {
  const { customizable, toggleAppIconVisibility } = useWindowPrefs();
  const visible = customizable.appIcon.isVisible;
  return (
    <SettingsSection
      id="app-icon"
      title="App Icon Stealth Mode"
      description="Control dock/taskbar icon visibility when window is hidden for maximum discretion"
      className={className}
    >
      <SettingRow
        label={visible ? "Hide Icon from Dock/Taskbar" : "Show Icon in Dock/Taskbar"}
        line={`Toggle to make App Icon ${visible ? "Hidden" : "Visible"}`}
        control={<Switch aria-label="Toggle app icon visibility" checked={visible} onCheckedChange={(value) => void toggleAppIconVisibility(value)} />}
      />
    </SettingsSection>
  );
}

export function AlwaysOnTopToggle({ className }: { className?: string }) {
  const { customizable, toggleAlwaysOnTop } = useWindowPrefs();
  const on = customizable.alwaysOnTop.isEnabled;
  return (
    <SettingsSection
      id="always-on-top"
      title="Always On Top Mode"
      description="Control whether the window stays above all other applications"
      className={className}
    >
      <SettingRow
        label={on ? "Disable Always On Top" : "Enable Always On Top"}
        line={on ? "Window stays above all other applications (default)" : "Window behaves like normal applications"}
        control={
          <Switch
            aria-label="Toggle always on top"
            title={`Toggle to ${on ? "Disabled" : "Enabled"} always on top`}
            checked={on}
            onCheckedChange={(value) => void toggleAlwaysOnTop(value)}
          />
        }
      />
    </SettingsSection>
  );
}
