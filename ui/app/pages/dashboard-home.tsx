import { Link } from "react-router";
import { DrobelApiSetup } from "@/ai/hosted-setup";
import { Usage, type UsageRow } from "@/ai/usage-card";
import { PageLayout } from "@/kit/layouts/page-layout";
import { useActivity } from "./use-activity";

export function DashboardHome() {
  const { loading, refresh, rows, totalTokens } = useActivity();
  return (
    <PageLayout title="Dashboard" description="Configure the AI and speech-to-text providers you want to use.">
      <Link to="/dev-space" className="text-primary text-sm font-medium underline underline-offset-4">
        Set up your own providers in Dev Space
      </Link>
      <DrobelApiSetup />
      <Usage loading={loading} onRefresh={() => void refresh()} data={rows as UsageRow[]} totalTokens={totalTokens} />
    </PageLayout>
  );
}
