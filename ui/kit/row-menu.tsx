// A dropdown menu for each row of a list that can grow long (stored prompts): the menu is mounted
// only once its trigger is first pressed. Every mounted menu listens to each key typed anywhere in
// the page, to tell keyboard from pointer use, and at each key adds listeners to the document,
// whose cost grows with how many it holds: with a menu mounted per row of thousands of rows, every
// key typed in the page, and in the bar that shares its web process, took seconds.
import { cloneElement, useRef, useState, type KeyboardEvent, type PointerEvent, type ReactElement, type ReactNode } from "react";
import { DropdownMenu, DropdownMenuContent, DropdownMenuTrigger } from "./dropdown-menu";

/** The keys with which a menu's trigger opens it. */
const OPENING_KEYS = new Set(["Enter", " ", "ArrowDown"]);

interface TriggerProps {
  "aria-haspopup"?: "menu";
  "aria-expanded"?: boolean;
  "data-state"?: string;
  onPointerDown?: (event: PointerEvent<HTMLElement>) => void;
  onKeyDown?: (event: KeyboardEvent<HTMLElement>) => void;
}

export function RowMenu({ trigger, align, children }: { trigger: ReactElement<TriggerProps>; align?: "start" | "center" | "end"; children: ReactNode }) {
  const [mounted, setMounted] = useState(false);
  // Opened with a key, the menu starts at its first item, as a menu mounted before the key does.
  const openedByKey = useRef(false);

  if (!mounted)
    return cloneElement(trigger, {
      "aria-haspopup": "menu",
      "aria-expanded": false,
      "data-state": "closed",
      onPointerDown: (event) => {
        if (event.button !== 0 || event.ctrlKey) return;
        // As the menu's own trigger does: the focus stays, and the menu takes it when it opens.
        event.preventDefault();
        setMounted(true);
      },
      onKeyDown: (event) => {
        if (!OPENING_KEYS.has(event.key)) return;
        event.preventDefault();
        openedByKey.current = true;
        setMounted(true);
      },
    });

  return (
    <DropdownMenu defaultOpen>
      <DropdownMenuTrigger asChild>{trigger}</DropdownMenuTrigger>
      <DropdownMenuContent
        align={align}
        onFocus={(event) => {
          if (!openedByKey.current || event.target !== event.currentTarget) return;
          openedByKey.current = false;
          event.currentTarget.querySelector<HTMLElement>("[role=menuitem]")?.focus();
        }}
      >
        {children}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
