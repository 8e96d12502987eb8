import { describe, expect, it } from "vitest";
import { chartStyleText } from "./chart";

describe("chartStyleText", () => {
  it("writes each series colour for the light set and, under .dark, the dark set", () => {
    const text = chartStyleText("chart-usage", {
      tokens: { label: "Tokens", theme: { light: "#111", dark: "#eee" } },
      requests: { label: "Requests", color: "var(--chart-2)" },
      plain: { label: "No colour" },
    });
    const [light, dark] = text.split("\n.dark ");
    expect(light).toContain(" [data-chart=chart-usage] {");
    expect(light).toContain("--color-tokens: #111;");
    expect(light).toContain("--color-requests: var(--chart-2);");
    expect(dark).toContain("[data-chart=chart-usage] {");
    expect(dark).toContain("--color-tokens: #eee;");
    expect(dark).toContain("--color-requests: var(--chart-2);");
    expect(text).not.toContain("--color-plain");
  });

  it("writes nothing for a config without colours", () => {
    expect(chartStyleText("chart-x", { a: { label: "A" } })).toBe("");
  });
});
