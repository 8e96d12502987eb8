// How the current mode works, its keys and a few tips.
import { isMacOS } from "@/shell/platform";
import { Collapsible } from "./collapsible";

function Shortcut({ label, keys }: { label: string; keys: string }) {
  return (
    <li className="flex justify-between">
      <span>{label}</span>
      <kbd className="bg-muted rounded px-1">{keys}</kbd>
    </li>
  );
}

export function HelpSection({ automatic }: { automatic: boolean }) {
  return (
    <Collapsible title="Help & Keyboard Shortcuts">
      <div className="flex flex-col gap-1 text-xs">
        <strong>{automatic ? "Auto-detect Mode" : "Manual Mode"}</strong>
        <p className="text-muted-foreground">
          {automatic
            ? "Speech is automatically detected from system audio. When someone speaks, it will be captured and transcribed."
            : "Press the record button or use keyboard shortcuts to manually control recording."}
        </p>
      </div>
      <div className="flex flex-col gap-1 text-xs">
        <strong>Keyboard Shortcuts</strong>
        <ul className="flex flex-col gap-0.5">
          <Shortcut label="Scroll down" keys="↓" />
          <Shortcut label="Scroll up" keys="↑" />
          {!automatic && (
            <>
              <Shortcut label="Start/Stop" keys="Enter" />
              <Shortcut label="Start record" keys="Space" />
              <Shortcut label="Discard" keys="Esc" />
            </>
          )}
          <Shortcut label="Toggle view" keys={`${isMacOS() ? "⌘" : "Ctrl"}+K`} />
        </ul>
      </div>
      <ul className="text-muted-foreground flex flex-col gap-0.5 text-xs">
        <li>
          <strong>Tip:</strong> Use Auto-detect for hands-free operation during interviews.
        </li>
        <li>
          <strong>Tip:</strong> Use Manual mode when you need precise control over what gets transcribed.
        </li>
        <li>
          <strong>Tip:</strong> Quick Actions let you send follow-up prompts with one click.
        </li>
      </ul>
    </Collapsible>
  );
}
