// Grouping by local calendar day, the day and time labels the history pages show, and the
// history list's search.
import { format, isSameDay } from "date-fns";

export interface DayGroup<T> {
  /** Midnight of the day, local time. */
  day: number;
  items: T[];
}

/** Groups a list by the local day of `time(item)`, keeping the list order inside each day. */
export function groupByDay<T>(items: readonly T[], time: (item: T) => number): DayGroup<T>[] {
  const groups = new Map<number, T[]>();
  // A sorted list stays within one day for long runs: the day's bounds are worked out once per
  // run instead of once per item (ten thousand dates cost more than the rest of the list).
  let start = Infinity;
  let end = -Infinity;
  let group: T[] = [];
  for (const item of items) {
    const t = time(item);
    if (!(t >= start && t < end)) {
      const d = new Date(t);
      start = new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
      end = new Date(d.getFullYear(), d.getMonth(), d.getDate() + 1).getTime();
      group = groups.get(start) ?? [];
      if (group.length === 0) groups.set(start, group);
    }
    group.push(item);
  }
  return [...groups].sort(([a], [b]) => b - a).map(([day, list]) => ({ day, items: list }));
}

/** Days in which at least one title contains the search text (any case); each day whole. */
export function searchDays<T extends { title: string }>(days: DayGroup<T>[], search: string): DayGroup<T>[] {
  const needle = search.toLowerCase();
  if (!needle) return days;
  return days.filter((group) => group.items.some((item) => item.title.toLowerCase().includes(needle)));
}

/** "Tue, Mar 4". */
export function dayLabel(time: number): string {
  return format(time, "EEE, MMM d");
}

/** "03:07 PM". */
export function timeLabel(time: number): string {
  return format(time, "hh:mm a");
}

export function isNewDay(previous: number | undefined, time: number): boolean {
  return previous === undefined || !isSameDay(previous, time);
}
