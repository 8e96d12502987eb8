// The overlay bar shows no hover tooltips: every "title" attribute is moved aside, now and
// whenever one appears later.
import { useEffect } from "react";

const MOVED = "data-original-title";

function moveTitle(element: Element): void {
  const title = element.getAttribute("title");
  if (title === null) return;
  element.setAttribute(MOVED, title);
  element.removeAttribute("title");
}

function moveTitlesWithin(root: Element): void {
  if (root.hasAttribute("title")) moveTitle(root);
  root.querySelectorAll("[title]").forEach(moveTitle);
}

export function useTitles() {
  useEffect(() => {
    let observer: MutationObserver | null = null;
    const pending = new Set<ReturnType<typeof setTimeout>>();
    const later = (fn: () => void) => {
      const id = setTimeout(() => {
        pending.delete(id);
        fn();
      }, 0);
      pending.add(id);
    };
    const start = setTimeout(() => {
      const root = document.documentElement;
      root.setAttribute("data-titles-disabled", "true");
      root.removeAttribute("data-titles-enabled");
      moveTitlesWithin(document.body);
      observer = new MutationObserver((records) => {
        for (const record of records) {
          if (record.type === "attributes" && record.target instanceof Element) {
            const target = record.target;
            later(() => moveTitle(target));
          }
          record.addedNodes.forEach((node) => {
            if (node instanceof Element) later(() => moveTitlesWithin(node));
          });
        }
      });
      observer.observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ["title"] });
    }, 100);
    return () => {
      clearTimeout(start);
      pending.forEach(clearTimeout);
      observer?.disconnect();
    };
  }, []);
  return { getTitle: (_key?: string): string => "", isTitlesEnabled: false };
}
