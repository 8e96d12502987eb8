import { MonitorIcon, MoonIcon, PaletteIcon, SunIcon } from "lucide-react";
import { Button } from "@/kit/button";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "@/kit/dropdown-menu";
import { Header } from "@/kit/header";
import { Slider } from "@/kit/slider";
import { useTheme } from "@/kit/theme/theme-provider";
import type { Theme as ThemeName } from "@/kit/theme/appearance";
import { SettingRow, SettingsSection } from "@/kit/layouts/section";

const THEME_ROWS: Record<ThemeName, { label: string; icon: typeof SunIcon }> = {
  system: { label: "System", icon: MonitorIcon },
  light: { label: "Light Mode", icon: SunIcon },
  dark: { label: "Dark Mode", icon: MoonIcon },
};

export function Theme({ className }: { className?: string }) {
  const { theme, setTheme, transparency, onSetTransparency } = useTheme();
  const current = THEME_ROWS[theme];
  return (
    <SettingsSection id="theme" title="Appearance" description="Choose a theme and adjust window transparency." className={className}>
      <SettingRow
        label={
          <span className="flex items-center gap-2">
            <current.icon className="size-4" />
            {current.label}
          </span>
        }
        line={theme === "system" ? "Matches your system appearance" : "Applies to the dashboard and overlay"}
        control={
          <DropdownMenu>
            <DropdownMenuTrigger asChild>
              <Button variant="outline" size="icon" aria-label="Change theme">
                <PaletteIcon />
              </Button>
            </DropdownMenuTrigger>
            <DropdownMenuContent align="end">
              <DropdownMenuItem onSelect={() => setTheme("light")}>Light</DropdownMenuItem>
              <DropdownMenuItem onSelect={() => setTheme("dark")}>Dark</DropdownMenuItem>
              <DropdownMenuItem onSelect={() => setTheme("system")}>System</DropdownMenuItem>
            </DropdownMenuContent>
          </DropdownMenu>
        }
      />
      <div className="flex flex-col gap-3 border-t pt-4">
        <Header title="Window Transparency" description="Adjust the transparency level of the application window" titleClassName="text-sm" />
        <div className="flex items-center gap-4">
          <Slider aria-label="Window transparency" min={0} max={100} step={1} value={[transparency]} onValueChange={([value]) => onSetTransparency(value)} />
          <span className="text-muted-foreground w-12 text-right text-sm tabular-nums" data-testid="transparency-value">
            {transparency}%
          </span>
        </div>
        <p className="text-muted-foreground text-xs">Increase transparency to see more of what’s behind the overlay.</p>
      </div>
    </SettingsSection>
  );
}
