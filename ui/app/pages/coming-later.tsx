// Stands in for a dashboard page whose feature is not built yet, so the navigation works and says
// so plainly.
import { ConstructionIcon } from "lucide-react";
import { Empty } from "@/app/kit/empty-state";
import { PageLayout } from "@/app/layout/page-layout";

export function ComingLater({ title }: { title: string }) {
  return (
    <PageLayout title={title}>
      <Empty icon={<ConstructionIcon />} title="Not available yet" description={`The ${title} page is not part of this build yet.`} />
    </PageLayout>
  );
}
