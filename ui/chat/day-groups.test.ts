import { describe, expect, it } from "vitest";
import { groupByDay, searchDays } from "./day-groups";

const at = (day: number, hour: number, minute = 0) => new Date(2026, 2, day, hour, minute).getTime();

describe("day groups", () => {
  it("groups by local day, newest day first, list order kept inside a day, midnight on the new day", () => {
    const items = [
      { title: "late", t: at(4, 23, 59) },
      { title: "midnight", t: at(4, 0, 0) },
      { title: "just before", t: at(3, 23, 59) },
      { title: "older", t: at(1, 12) },
      // Out of order: a day seen before gets the item, not a second group.
      { title: "back on the 4th", t: at(4, 9) },
    ];
    const days = groupByDay(items, (i) => i.t);
    expect(days.map((d) => [new Date(d.day).getDate(), d.items.map((i) => i.title)])).toEqual([
      [4, ["late", "midnight", "back on the 4th"]],
      [3, ["just before"]],
      [1, ["older"]],
    ]);
    expect(days.every((d) => new Date(d.day).getHours() === 0)).toBe(true);
  });

  it("a search keeps every day in which a title matches, whole, in any case", () => {
    const days = groupByDay(
      [
        { title: "Weekly plan", t: at(4, 10) },
        { title: "Groceries", t: at(4, 9) },
        { title: "Notes", t: at(3, 9) },
      ],
      (i) => i.t,
    );
    expect(searchDays(days, "PLAN").map((d) => d.items.map((i) => i.title))).toEqual([["Weekly plan", "Groceries"]]);
    expect(searchDays(days, "")).toBe(days);
    expect(searchDays(days, "nothing")).toEqual([]);
  });
});
