import { PageLayout } from "@/kit/layouts/page-layout";
import { Theme } from "./theme-section";
import { AlwaysOnTopToggle, AppIconToggle, AutostartToggle } from "./toggles";

export function AppSettings() {
  return (
    <PageLayout title="Settings" description="Manage your settings">
      <Theme />
      <AutostartToggle />
      <AppIconToggle />
      <AlwaysOnTopToggle />
    </PageLayout>
  );
}
