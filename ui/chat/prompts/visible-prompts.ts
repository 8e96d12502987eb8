import type { SystemPrompt } from "../system-prompts";

/**
 * The cards of the page: the prompts whose name or text contains the search, ignoring case,
 * oldest first (the list arrives newest first).
 */
export function visiblePrompts(prompts: SystemPrompt[], search: string): SystemPrompt[] {
  const wanted = search.trim().toLowerCase();
  return prompts.filter((p) => p.name.toLowerCase().includes(wanted) || p.prompt.toLowerCase().includes(wanted)).reverse();
}
