// The home page's card of the month's hosted requests per day and the totals.
import { RefreshCwIcon } from "lucide-react";
import { CartesianGrid, Line, LineChart, XAxis } from "recharts";
import { Button } from "@/kit/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/kit/card";
import { ChartContainer, ChartTooltip, ChartTooltipContent, type ChartConfig } from "@/kit/chart";
import { formatNumber } from "./hosted-models";

export interface UsageRow {
  date: string;
  requests: number;
}

const chartConfig = { requests: { label: "Requests", color: "var(--chart-1)" } } satisfies ChartConfig;

/** A day written as year-month-day is that calendar day here, not midnight in Greenwich. */
function dayOf(value: unknown): Date {
  const text = String(value);
  const day = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  return day ? new Date(Number(day[1]), Number(day[2]) - 1, Number(day[3])) : new Date(text);
}

export const shortDate = (value: unknown) => dayOf(value).toLocaleDateString("en-US", { month: "short", day: "numeric" });
export const fullDate = (value: unknown) => dayOf(value).toLocaleDateString("en-US", { month: "short", day: "numeric", year: "numeric" });

/** The sum of the rows' request counts; rows without a numeric count add nothing. */
function totalRequests(data: UsageRow[]): number {
  return data.reduce((sum, row) => sum + (typeof row.requests === "number" ? row.requests : 0), 0);
}

function Figure({ label, value }: { label: string; value: number }) {
  return (
    <div className="flex flex-1 flex-col gap-1 rounded-lg border px-4 py-3">
      <span className="text-muted-foreground text-xs">{label}</span>
      <span className="text-2xl font-semibold tabular-nums">{formatNumber(value)}</span>
    </div>
  );
}

export function Usage({ loading, onRefresh, data, totalTokens }: { loading: boolean; onRefresh: () => void; data: UsageRow[]; totalTokens: number }) {
  return (
    <Card data-testid="usage-card">
      <CardHeader className="flex flex-row items-center justify-between">
        <div className="flex flex-col gap-1.5">
          <CardTitle>Hosted API usage</CardTitle>
          <CardDescription>Your hosted API usage this month</CardDescription>
        </div>
        <Button variant="outline" size="icon" aria-label="Refresh usage" disabled={loading} onClick={onRefresh}>
          <RefreshCwIcon className={loading ? "animate-spin" : undefined} />
        </Button>
      </CardHeader>
      <CardContent className="flex flex-col gap-4">
        <div className="flex gap-4">
          <Figure label="Total Requests" value={totalRequests(data)} />
          <Figure label="Total Tokens" value={totalTokens} />
        </div>
        <ChartContainer config={chartConfig} className="aspect-auto h-56 w-full">
          <LineChart accessibilityLayer data={data} margin={{ left: 12, right: 12 }}>
            <CartesianGrid vertical={false} />
            <XAxis dataKey="date" tickLine={false} axisLine={false} tickMargin={8} minTickGap={32} tickFormatter={shortDate} />
            <ChartTooltip cursor={false} labelFormatter={fullDate} content={<ChartTooltipContent />} />
            <Line dataKey="requests" type="monotone" stroke="var(--color-requests)" strokeWidth={2} dot={false} />
          </LineChart>
        </ChartContainer>
      </CardContent>
    </Card>
  );
}
