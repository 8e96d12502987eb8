// The dashboard's "/screenshot" page.
import { useSettings } from "@/settings/use-settings";
import { PageLayout } from "@/kit/layouts/page-layout";
import { ScreenshotConfigs } from "./screenshot-configs";

export function Settings() {
  const settings = useSettings();
  return (
    <PageLayout title="Screenshot" description="Manage your screenshot settings">
      <ScreenshotConfigs {...settings} />
    </PageLayout>
  );
}
