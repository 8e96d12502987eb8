import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { fullDate, shortDate, Usage } from "./usage-card";
import { stubResizeObserver } from "@/tests/jsdom-layout";

beforeAll(stubResizeObserver);
afterEach(cleanup);

const figure = (label: string) => screen.getByText(label).nextElementSibling?.textContent;

describe("Usage", () => {
  it.each([
    ["no rows", [], 0, "0", "0"],
    [
      "requests summed over the days",
      [
        { date: "2026-12-01", requests: 700 },
        { date: "2026-12-02", requests: 800 },
      ],
      2_500_000,
      "1.5K",
      "2.5M",
    ],
  ])("%s", (_name, data, tokens, requests, tokenText) => {
    render(<Usage loading={false} onRefresh={() => {}} data={data} totalTokens={tokens} />);
    expect(figure("Total Requests")).toBe(requests);
    expect(figure("Total Tokens")).toBe(tokenText);
  });

  it("refreshes on demand and not while loading", () => {
    const refresh = vi.fn();
    const { rerender } = render(<Usage loading={false} onRefresh={refresh} data={[]} totalTokens={0} />);
    fireEvent.click(screen.getByRole("button", { name: "Refresh usage" }));
    expect(refresh).toHaveBeenCalledTimes(1);
    rerender(<Usage loading onRefresh={refresh} data={[]} totalTokens={0} />);
    const button = screen.getByRole("button", { name: "Refresh usage" });
    expect(button.hasAttribute("disabled")).toBe(true);
    expect(button.querySelector("svg")?.getAttribute("class")).toContain("animate-spin");
  });

  it("writes a service day as that calendar day, whatever the time zone", () => {
    expect(shortDate("2026-12-01")).toBe("Dec 1");
    expect(fullDate("2026-01-31")).toBe("Jan 31, 2026");
  });
});
