// One-click follow-up prompts about what was heard, editable in place.
import { useState } from "react";
import { EyeIcon, EyeOffIcon, PlusIcon, XIcon } from "lucide-react";
import { Button } from "@/kit/button";

export interface QuickActionsProps {
  actions: string[];
  onActionClick: (prompt: string) => void;
  onAddAction: (action: string) => void;
  onRemoveAction: (action: string) => void;
  isManaging: boolean;
  setIsManaging: (on: boolean) => void;
  show: boolean;
  setShow: (on: boolean) => void;
}

export function QuickActions(props: QuickActionsProps) {
  const [draft, setDraft] = useState("");
  const add = () => {
    const text = draft.trim();
    if (!text) return;
    props.onAddAction(text);
    setDraft("");
  };
  return (
    <section aria-label="Quick Actions" className="flex flex-col gap-1.5">
      <div className="flex items-center gap-2">
        <h3 className="text-xs font-semibold">Quick Actions</h3>
        <div className="ml-auto flex gap-1">
          {props.show && (
            <Button size="sm" variant="ghost" onClick={() => props.setIsManaging(!props.isManaging)}>
              {props.isManaging ? "Done" : "Edit"}
            </Button>
          )}
          <Button
            size="icon"
            variant="ghost"
            aria-label={props.show ? "Hide quick actions" : "Show quick actions"}
            onClick={() => {
              props.setShow(!props.show);
              props.setIsManaging(false);
            }}
          >
            {props.show ? <EyeOffIcon /> : <EyeIcon />}
          </Button>
        </div>
      </div>
      {props.show && (
        <div className="flex flex-wrap items-center gap-1">
          {props.actions.map((action) => (
            <span key={action} className="bg-muted flex items-center rounded-full text-xs">
              <button
                type="button"
                className="px-2 py-1"
                onClick={() => {
                  if (!props.isManaging) props.onActionClick(action);
                }}
              >
                {action}
              </button>
              {props.isManaging && (
                <button
                  type="button"
                  aria-label={`Remove ${action}`}
                  className="pr-1.5"
                  onClick={(e) => {
                    e.stopPropagation();
                    props.onRemoveAction(action);
                  }}
                >
                  <XIcon className="size-3" />
                </button>
              )}
            </span>
          ))}
          {props.isManaging && (
            <span className="flex items-center gap-1">
              <input
                aria-label="New quick action"
                className="border-input h-7 rounded-md border bg-transparent px-2 text-xs"
                placeholder="Add action..."
                value={draft}
                onChange={(e) => setDraft(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key === "Enter") {
                    e.preventDefault();
                    add();
                  }
                }}
              />
              <Button size="icon" variant="ghost" aria-label="Add quick action" disabled={!draft.trim()} onClick={add}>
                <PlusIcon />
              </Button>
            </span>
          )}
        </div>
      )}
    </section>
  );
}
