// Diagrams for the markdown renderer. The diagram library is large, so it is loaded on the first
// diagram rather than with the page. Diagrams come from answers, which are untrusted text: the
// library always runs in strict mode with labels drawn as SVG text, whatever configuration a
// caller passes, and what it draws is cleaned to SVG drawing elements before the page holds it.
// Strict mode alone strips scripts but keeps fields, forms, buttons and links in HTML labels.
import DOMPurify from "dompurify";
import type { MermaidConfig } from "mermaid";
import type { DiagramPlugin } from "streamdown";

type PluginConfig = Parameters<DiagramPlugin["getMermaid"]>[0];

const BASE_CONFIG: MermaidConfig = {
  startOnLoad: false,
  theme: "default",
  fontFamily: "monospace",
  suppressErrorRendering: true,
};

export function strictConfig(config: MermaidConfig | undefined): MermaidConfig {
  // Flowcharts read their own switch for HTML labels, apart from the global one.
  return { ...BASE_CONFIG, ...config, securityLevel: "strict", htmlLabels: false, flowchart: { ...config?.flowchart, htmlLabels: false } };
}

/** The drawing with SVG drawing elements only: no HTML inside foreign objects, no links. */
export function drawingOnly(svg: string): string {
  return DOMPurify.sanitize(svg, {
    USE_PROFILES: { svg: true, svgFilters: true },
    FORBID_TAGS: ["a", "foreignObject"],
  });
}

let config: MermaidConfig = strictConfig(undefined);

const instance = {
  initialize(next: PluginConfig) {
    config = strictConfig(next as MermaidConfig);
  },
  async render(id: string, source: string) {
    const mermaid = (await import("mermaid")).default;
    mermaid.initialize(config);
    const drawn = await mermaid.render(id, source);
    return { ...drawn, svg: drawingOnly(drawn.svg) };
  },
};

export const lazyMermaid: DiagramPlugin = {
  name: "mermaid",
  type: "diagram",
  language: "mermaid",
  getMermaid(next?: PluginConfig) {
    if (next) instance.initialize(next);
    return instance;
  },
};

/** Fetches the diagram library ahead of the first diagram, when the page is idle. */
export function prefetchMermaid(): void {
  void import("mermaid");
}
