import { Link } from "react-router";
import { RefreshCwIcon } from "lucide-react";
import { Button } from "@/app/kit/button";
import { Card, CardDescription, CardHeader, CardTitle } from "@/app/kit/card";
import { PageLayout } from "@/app/layout/page-layout";
import { useActivity } from "./use-activity";

export function DashboardHome() {
  const { loading, refresh, rows, totalTokens } = useActivity();
  return (
    <PageLayout title="Dashboard" description="Configure the AI and speech-to-text providers you want to use.">
      <Link to="/dev-space" className="text-primary text-sm font-medium underline underline-offset-4">
        Set up your own providers in Dev Space
      </Link>
      {/* The hosted-service setup and the usage chart replace these two cards when they land. */}
      <Card>
        <CardHeader>
          <CardTitle>Hosted API</CardTitle>
          <CardDescription>The hosted service settings are not part of this build yet.</CardDescription>
        </CardHeader>
      </Card>
      <Card data-testid="usage-card">
        <CardHeader className="flex flex-row items-center justify-between">
          <div className="flex flex-col gap-1.5">
            <CardTitle>Usage</CardTitle>
            <CardDescription>
              {rows.length} {rows.length === 1 ? "record" : "records"}, {totalTokens.toLocaleString()} tokens
            </CardDescription>
          </div>
          <Button variant="outline" size="icon" aria-label="Refresh usage" disabled={loading} onClick={() => void refresh()}>
            <RefreshCwIcon className={loading ? "animate-spin" : undefined} />
          </Button>
        </CardHeader>
      </Card>
    </PageLayout>
  );
}
