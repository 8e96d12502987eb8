// An engine's answer session: one per mounted engine, choosing from the provider settings of the
// latest render, and stopped when the engine unmounts.
import { useEffect, useRef, useState } from "react";
import { shouldUseDrobelAPI } from "@/settings/hosted";
import { useProviderChoice } from "@/settings/provider-choice";
import { AnswerSession, type AnswerTexts } from "./answer-session";
import type { ExchangeQueue } from "./exchange-queue";

export function useAnswerSession(texts: AnswerTexts, queue: ExchangeQueue): AnswerSession {
  const ai = useProviderChoice("AI");
  const latest = useRef(ai);
  latest.current = ai;
  const [session] = useState(
    () =>
      new AnswerSession({
        texts,
        queue,
        settings: () => ({ hosted: shouldUseDrobelAPI(), selected: latest.current.selected, providers: latest.current.all }),
      }),
  );
  useEffect(() => () => session.cancel(), [session]);
  return session;
}
