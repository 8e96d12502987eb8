// An engine's answer session: one per mounted engine, stopped when the engine unmounts. It chooses
// from the selection as stored when the question is asked (the other window stores a key at every
// key typed, and this one renders it only at the storage notification, which can come later) and
// from the providers of the latest render.
import { useEffect, useRef, useState } from "react";
import { shouldUseDrobelAPI } from "@/settings/hosted";
import { storedSelection, useProviderChoice } from "@/settings/provider-choice";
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
        settings: () => ({ hosted: shouldUseDrobelAPI(), selected: storedSelection("AI"), providers: latest.current.all }),
      }),
  );
  useEffect(() => () => session.cancel(), [session]);
  return session;
}
