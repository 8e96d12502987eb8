// Answers as markdown, rendered while they stream in. Raw HTML in an answer is shown as text,
// images load only from the program's own pages, and a link opens in the default browser instead
// of taking the web view away.
import { isValidElement, useEffect, type ComponentProps, type ReactNode } from "react";
import { Streamdown, defaultComponents, defaultRehypePlugins, defaultRemarkPlugins, useIsCodeFenceIncomplete, type ControlsConfig } from "streamdown";
import { math } from "@streamdown/math";
import type { Pluggable, Plugin } from "unified";
import "katex/dist/katex.min.css";
import { openExternal } from "@/shell/open-external";
import { lazyMermaid, prefetchMermaid } from "./mermaid-plugin";
import { CodeBlock } from "./code-block";
import { useProgressiveText } from "./progressive-text";

const CONTROLS: ControlsConfig = {
  table: true,
  code: true,
  mermaid: { download: true, copy: true, fullscreen: false, panZoom: false },
};

const [harden] = defaultRehypePlugins.harden as [Pluggable, unknown];

/**
 * A plug-in with its options bound in, handed over as a plug-in without options. The renderer
 * keys its cache of processors on the plug-in lists, and writes every option object out as JSON
 * to do so each time a block renders: the sanitizer's schema alone made that the costliest step
 * of rendering an answer. A plug-in without options is keyed by its identity instead.
 */
function withOptionsBound(entry: Pluggable): Pluggable {
  if (!Array.isArray(entry)) return entry;
  const [plugin, ...options] = entry as [Plugin<unknown[]>, ...unknown[]];
  return function (this: unknown) {
    return (plugin as (...args: unknown[]) => unknown).apply(this, options);
  } as Plugin;
}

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
  ].map(withOptionsBound);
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

/** The text of a code element's children, without the line breaks that end it. */
function codeText(children: ReactNode): string {
  let text = "";
  if (typeof children === "string") text = children;
  else if (isValidElement<{ children?: unknown }>(children) && typeof children.props.children === "string") {
    text = children.props.children;
  }
  return text.replace(/\n+$/, "");
}

const DefaultCode = defaultComponents.code;

// Fenced code goes to our own block (highlighted lazily, coloured through classes); inline code
// and diagrams stay with the renderer's own components.
function MarkdownCode(props: ComponentProps<"code"> & { node?: unknown; "data-block"?: unknown }) {
  const incomplete = useIsCodeFenceIncomplete();
  const language = /language-([^\s]+)/.exec(props.className ?? "")?.[1] ?? "";
  if (!("data-block" in props) || language === "mermaid") return <DefaultCode {...(props as ComponentProps<typeof DefaultCode>)} />;
  return <CodeBlock code={codeText(props.children)} language={language} incomplete={incomplete} />;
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
const PLUGINS = {
  math: { ...math, remarkPlugin: withOptionsBound(math.remarkPlugin), rehypePlugin: withOptionsBound(math.rehypePlugin) },
  mermaid: lazyMermaid,
};
const REMARK_PLUGINS = Object.values(defaultRemarkPlugins).map(withOptionsBound);
const COMPONENTS = { a: ExternalLink, code: MarkdownCode };
const LINK_SAFETY = { enabled: false };
let REHYPE_PLUGINS: Pluggable[] | null = null;

export interface MarkdownProps {
  children: string;
  isStreaming?: boolean;
}

export function Markdown({ children, isStreaming = false }: MarkdownProps) {
  usePrefetchDiagrams();
  REHYPE_PLUGINS ??= rehypePlugins();
  const shown = useProgressiveText(children);
  return (
    <Streamdown
      // Each block (paragraph, list item, heading, cell) takes its direction from its own text:
      // a Hebrew or Arabic paragraph is right-to-left, code always left-to-right. Each aligns to
      // its own start, whatever its container's alignment (WebKit's list items fix "left").
      dir="auto"
      className="text-start"
      isAnimating={isStreaming || shown.length < children.length}
      controls={CONTROLS}
      // A table takes the room of all its rows: in a box of its own it would keep its last rows
      // out of view below the answer's end once the answer stopped streaming.
      tableMaxHeight={0}
      plugins={PLUGINS}
      remarkPlugins={REMARK_PLUGINS}
      rehypePlugins={REHYPE_PLUGINS}
      linkSafety={LINK_SAFETY}
      components={COMPONENTS}
    >
      {shown}
    </Streamdown>
  );
}
