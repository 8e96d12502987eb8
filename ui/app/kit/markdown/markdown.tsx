// Answers as markdown, rendered while they stream in. Raw HTML in an answer is shown as text,
// images load only from the program's own pages, and a link opens in the default browser instead
// of taking the web view away.
import { useEffect, type ComponentProps } from "react";
import { Streamdown, defaultRehypePlugins, type ControlsConfig } from "streamdown";
import { code } from "@streamdown/code";
import { math } from "@streamdown/math";
import type { Pluggable } from "unified";
import "katex/dist/katex.min.css";
import { openExternal } from "./open-external";
import { lazyMermaid, prefetchMermaid } from "./mermaid-plugin";

const CONTROLS: ControlsConfig = {
  table: true,
  code: true,
  mermaid: { download: true, copy: true, fullscreen: false, panZoom: false },
};

const [harden] = defaultRehypePlugins.harden as [Pluggable, unknown];

function rehypePlugins(): Pluggable[] {
  const origin = typeof window === "undefined" ? undefined : window.location.origin;
  return [
    // No "raw" step: HTML inside an answer is never parsed as HTML.
    defaultRehypePlugins.sanitize,
    defaultRehypePlugins.undoubleClobberPrefix,
    [
      harden,
      {
        defaultOrigin: origin,
        allowedLinkPrefixes: ["*"],
        allowedImagePrefixes: origin ? [origin] : [],
        allowedProtocols: ["http", "https", "mailto"],
        allowDataImages: false,
      },
    ] as Pluggable,
  ];
}

function ExternalLink({ href, children, node: _node, ...props }: ComponentProps<"a"> & { node?: unknown }) {
  return (
    <a
      {...props}
      href={href}
      className="text-primary underline underline-offset-4"
      onClick={(event) => {
        event.preventDefault();
        if (href) openExternal(href);
      }}
    >
      {children}
    </a>
  );
}

// The first diagram would wait seconds for the diagram library; fetch it once the page is idle.
let prefetchScheduled = false;
function usePrefetchDiagrams() {
  useEffect(() => {
    if (prefetchScheduled || typeof window.requestIdleCallback !== "function") return;
    prefetchScheduled = true;
    window.requestIdleCallback(prefetchMermaid);
  }, []);
}

// The renderer splits an answer into blocks and re-renders only the blocks whose text changed,
// as long as the plug-in lists and option objects it is given keep their identity: a fresh list
// on every render would re-parse the whole answer for every streamed piece.
const SHIKI_THEME: ["github-light", "github-dark"] = ["github-light", "github-dark"];
const PLUGINS = { code, math, mermaid: lazyMermaid };
const COMPONENTS = { a: ExternalLink };
const LINK_SAFETY = { enabled: false };
let REHYPE_PLUGINS: Pluggable[] | null = null;

export function Markdown({ children, isStreaming = false }: { children: string; isStreaming?: boolean }) {
  usePrefetchDiagrams();
  REHYPE_PLUGINS ??= rehypePlugins();
  return (
    <Streamdown
      // Each block (paragraph, list item, heading, cell) takes its direction from its own text:
      // a Hebrew or Arabic paragraph is right-to-left, code always left-to-right. Each aligns to
      // its own start, whatever its container's alignment (WebKit's list items fix "left").
      dir="auto"
      className="text-start"
      isAnimating={isStreaming}
      shikiTheme={SHIKI_THEME}
      controls={CONTROLS}
      plugins={PLUGINS}
      rehypePlugins={REHYPE_PLUGINS}
      linkSafety={LINK_SAFETY}
      components={COMPONENTS}
    >
      {children}
    </Streamdown>
  );
}
