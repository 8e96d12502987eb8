// Asks for the audio-capture permission and waits until it is granted, polling once a second
// for at most twenty attempts. A refused check without a sound server is no permission matter:
// the flow then says so and how to start one.
import { useCallback, useEffect, useRef, useState } from "react";
import { Button } from "@/kit/button";
import { invoke } from "@/shell/bridge";
import { NO_SOUND_SERVER_TEXT, NO_SOUND_SERVER_TITLE, START_SOUND_SERVER, soundServerRunning } from "../sound-server";

const PERMISSION_POLL_MS = 1000;
const PERMISSION_POLL_ATTEMPTS = 20;
const GRANTED_DELAY_MS = 500;

type FlowState = "checking" | "granted" | "requesting" | "denied" | "no-server";

const MANUAL_STEPS = ["Open System Settings", "Go to Privacy & Security", "Select Screen & System Audio Recording", "Enable Zorvek"];

export function PermissionFlow({ onGranted, onDenied }: { onGranted: () => void; onDenied: () => void }) {
  const [state, setState] = useState<FlowState>("checking");
  const [attempt, setAttempt] = useState(0);
  const [showManual, setShowManual] = useState(false);
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);
  const poll = useRef<ReturnType<typeof setInterval> | null>(null);
  const callbacks = useRef({ onGranted, onDenied });
  callbacks.current = { onGranted, onDenied };

  const stopPolling = () => {
    if (poll.current) clearInterval(poll.current);
    poll.current = null;
  };
  const granted = useCallback(() => {
    stopPolling();
    setState("granted");
    timers.current.push(setTimeout(() => callbacks.current.onGranted(), GRANTED_DELAY_MS));
  }, []);
  const denied = useCallback((why: "denied" | "no-server" = "denied") => {
    stopPolling();
    setState(why);
    callbacks.current.onDenied();
  }, []);

  const check = useCallback(async () => {
    setState("checking");
    try {
      if (await invoke<boolean>("check_system_audio_access")) granted();
      else denied((await soundServerRunning()) ? "denied" : "no-server");
    } catch (error) {
      console.error("Permission check failed:", error);
      denied();
    }
  }, [granted, denied]);

  useEffect(() => {
    void check();
    const pending = timers.current;
    return () => {
      stopPolling();
      for (const t of pending) clearTimeout(t);
    };
  }, [check]);

  const pollOnce = useCallback(
    async (count: number) => {
      try {
        if (await invoke<boolean>("check_system_audio_access")) granted();
        else if (count >= PERMISSION_POLL_ATTEMPTS) denied();
      } catch (error) {
        console.error("Permission poll failed:", error);
      }
    },
    [granted, denied],
  );

  const request = useCallback(async () => {
    setState("requesting");
    setAttempt(0);
    try {
      await invoke("request_system_audio_access");
    } catch (error) {
      console.error("Permission request failed:", error);
      denied();
      return;
    }
    let count = 0;
    stopPolling();
    poll.current = setInterval(() => {
      count += 1;
      setAttempt(count);
      void pollOnce(count);
    }, PERMISSION_POLL_MS);
  }, [denied, pollOnce]);

  const texts: Record<FlowState, [string, string]> = {
    checking: ["Checking Permissions", "Verifying system audio access..."],
    granted: ["Permission Granted", "Starting capture..."],
    requesting: ["Waiting for Permission", `Enable Zorvek in System Settings (${attempt}/${PERMISSION_POLL_ATTEMPTS})`],
    denied: ["Permission Required", "Grant access to capture system audio"],
    "no-server": [NO_SOUND_SERVER_TITLE, NO_SOUND_SERVER_TEXT],
  };
  const [title, description] = texts[state];
  return (
    <div role="status" className="flex flex-col gap-2">
      <h3 className="text-sm font-semibold">{title}</h3>
      <p className="text-muted-foreground text-xs">{description}</p>
      {state === "requesting" && (
        <Button size="sm" variant="outline" onClick={() => void pollOnce(PERMISSION_POLL_ATTEMPTS + 1)}>
          Check Now
        </Button>
      )}
      {state === "no-server" && (
        <>
          <ul className="flex flex-col gap-1 text-xs">
            {START_SOUND_SERVER.map(([server, command]) => (
              <li key={server}>
                {server}: <code className="bg-muted rounded px-1">{command}</code>
              </li>
            ))}
          </ul>
          <Button size="sm" variant="outline" onClick={() => void check()}>
            Check Now
          </Button>
        </>
      )}
      {state === "denied" && (
        <>
          <Button size="sm" onClick={() => void request()}>
            Grant Permission
          </Button>
          <Button size="sm" variant="ghost" aria-expanded={showManual} onClick={() => setShowManual(!showManual)}>
            Manual setup
          </Button>
          {showManual && (
            <ol className="list-decimal pl-5 text-xs">
              {MANUAL_STEPS.map((step) => (
                <li key={step}>{step}</li>
              ))}
            </ol>
          )}
        </>
      )}
    </div>
  );
}
