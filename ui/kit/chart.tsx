// Chart frame over the chart library's responsive container, with colours from a config that
// follow the light and dark palettes.
import { createContext, useContext, useId, type ComponentProps, type ComponentType, type ReactNode } from "react";
import * as RechartsPrimitive from "recharts";
import { cn } from "./cn";

const THEMES = { light: "", dark: ".dark" } as const;

export type ChartConfig = {
  [key: string]: { label?: ReactNode; icon?: ComponentType } & (
    | { color?: string; theme?: never }
    | { color?: never; theme: Record<keyof typeof THEMES, string> }
  );
};

const ChartContext = createContext<{ config: ChartConfig } | null>(null);

function useChart() {
  const context = useContext(ChartContext);
  if (!context) throw new Error("useChart must be used within a <ChartContainer />");
  return context;
}

export function ChartContainer({
  id,
  className,
  children,
  config,
  ...props
}: ComponentProps<"div"> & { config: ChartConfig; children: ComponentProps<typeof RechartsPrimitive.ResponsiveContainer>["children"] }) {
  const uniqueId = useId();
  const chartId = `chart-${id || uniqueId.replace(/:/g, "")}`;
  return (
    <ChartContext.Provider value={{ config }}>
      <div
        data-slot="chart"
        data-chart={chartId}
        className={cn(
          "[&_.recharts-cartesian-axis-tick_text]:fill-muted-foreground [&_.recharts-cartesian-grid_line[stroke='#ccc']]:stroke-border/50 [&_.recharts-tooltip-cursor]:stroke-border flex aspect-video justify-center text-xs [&_.recharts-surface]:outline-hidden",
          className,
        )}
        {...props}
      >
        <ChartStyle id={chartId} config={config} />
        <RechartsPrimitive.ResponsiveContainer>{children}</RechartsPrimitive.ResponsiveContainer>
      </div>
    </ChartContext.Provider>
  );
}

/** The "--color-<key>" variables of one chart, for the light set and (under .dark) the dark set. */
export function chartStyleText(id: string, config: ChartConfig): string {
  const colored = Object.entries(config).filter(([, item]) => item.theme || item.color);
  if (!colored.length) return "";
  return Object.entries(THEMES)
    .map(([theme, prefix]) => {
      const lines = colored
        .map(([key, item]) => {
          const color = item.theme?.[theme as keyof typeof THEMES] || item.color;
          return color ? `  --color-${key}: ${color};` : null;
        })
        .filter(Boolean)
        .join("\n");
      return `${prefix} [data-chart=${id}] {\n${lines}\n}`;
    })
    .join("\n");
}

function ChartStyle({ id, config }: { id: string; config: ChartConfig }) {
  const text = chartStyleText(id, config);
  return text ? <style>{text}</style> : null;
}

export const ChartTooltip = RechartsPrimitive.Tooltip;

interface TooltipItem {
  dataKey?: string | number;
  name?: string | number;
  value?: number | string;
  color?: string;
  payload?: Record<string, unknown> & { fill?: string };
}

export function ChartTooltipContent({
  active,
  payload,
  label,
  className,
  indicator = "dot",
  hideLabel = false,
  labelFormatter,
}: {
  active?: boolean;
  payload?: TooltipItem[];
  label?: ReactNode;
  className?: string;
  indicator?: "line" | "dot" | "dashed";
  hideLabel?: boolean;
  labelFormatter?: (label: unknown) => ReactNode;
}) {
  const { config } = useChart();
  if (!active || !payload?.length) return null;
  return (
    <div className={cn("border-border/50 bg-background grid min-w-[8rem] items-start gap-1.5 rounded-lg border px-2.5 py-1.5 text-xs shadow-xl", className)}>
      {!hideLabel && label !== undefined && <div className="font-medium">{labelFormatter ? labelFormatter(label) : label}</div>}
      <div className="grid gap-1.5">
        {payload.map((item, index) => {
          const key = String(item.dataKey ?? item.name ?? "value");
          const itemConfig = config[key];
          const color = item.payload?.fill || item.color;
          return (
            <div key={key + index} className="flex w-full items-center gap-2">
              <div
                data-indicator={indicator}
                className={cn("shrink-0 rounded-[2px] border-(--color-border) bg-(--color-bg)", {
                  "h-2.5 w-2.5": indicator === "dot",
                  "w-1 h-2.5": indicator === "line",
                  "w-0 h-2.5 border-[1.5px] border-dashed bg-transparent": indicator === "dashed",
                })}
                style={{ "--color-bg": color, "--color-border": color } as React.CSSProperties}
              />
              <div className="flex flex-1 justify-between gap-4 leading-none">
                <span className="text-muted-foreground">{itemConfig?.label ?? item.name}</span>
                {item.value !== undefined && (
                  <span className="text-foreground font-mono font-medium tabular-nums">
                    {typeof item.value === "number" ? item.value.toLocaleString() : item.value}
                  </span>
                )}
              </div>
            </div>
          );
        })}
      </div>
    </div>
  );
}
