// The dashboard's "/screenshot" page.
import { useSettings } from "@/app/context/use-settings";
import { PageLayout } from "@/app/layout/page-layout";
import { ScreenshotConfigs } from "./screenshot-configs";

export function Settings() {
  const settings = useSettings();
  return (
    <PageLayout title="Screenshot" description="Manage your screenshot settings">
      <ScreenshotConfigs {...settings} />
    </PageLayout>
  );
}
