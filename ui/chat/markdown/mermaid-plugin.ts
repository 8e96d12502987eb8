// Diagrams for the markdown renderer. The diagram library is large, so it is loaded on the first
// diagram rather than with the page; it always runs in strict mode (no scripts or HTML labels
// from the diagram text), whatever configuration a caller passes.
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
  return { ...BASE_CONFIG, ...config, securityLevel: "strict" };
}

let config: MermaidConfig = strictConfig(undefined);

const instance = {
  initialize(next: PluginConfig) {
    config = strictConfig(next as MermaidConfig);
  },
  async render(id: string, source: string) {
    const mermaid = (await import("mermaid")).default;
    mermaid.initialize(config);
    return mermaid.render(id, source);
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
