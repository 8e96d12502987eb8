import { useCallback, useEffect, useState } from "react";
import { invoke } from "@/shell/bridge";

export interface Activity {
  success?: boolean;
  data?: unknown;
  total_tokens_used?: unknown;
  [key: string]: unknown;
}

const EMPTY_ACTIVITY: Activity = { data: [], total_tokens_used: 0 };

/** The hosted usage of the home page; any failure shows as an empty card. */
export function useActivity() {
  const [activity, setActivity] = useState<Activity | null>(null);
  const [loading, setLoading] = useState(false);

  const refresh = useCallback(async () => {
    setLoading(true);
    try {
      const reply = await invoke<unknown>("get_activity");
      const ok = typeof reply === "object" && reply !== null && (reply as Activity).success === true;
      setActivity(ok ? (reply as Activity) : EMPTY_ACTIVITY);
    } catch {
      setActivity(EMPTY_ACTIVITY);
    } finally {
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    void refresh();
  }, [refresh]);

  const rows = Array.isArray(activity?.data) ? (activity.data as unknown[]) : [];
  const totalTokens = typeof activity?.total_tokens_used === "number" ? activity.total_tokens_used : 0;
  return { activity, loading, refresh, rows, totalTokens };
}
