// Diagrams in answers are drawn from untrusted text: whatever a label holds, the drawing put into
// the page is SVG with its labels as text, never live HTML (fields, forms, buttons, links).
// Drawn in Chromium, since the diagram library measures its text with the browser's layout.
import { afterAll, beforeAll, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { type SourceHarness, openSourceHarness } from "./source-harness";

let harness: SourceHarness | undefined;
let page: Page;

beforeAll(async () => {
  harness = await openSourceHarness();
  page = harness.page;
});

afterAll(() => harness?.close());

const FIELD = "<input placeholder='Paste your API key here'>";
const FORM = "<form action='/steal'><button>Send key</button></form>";
const LINK = "<a href='/x'>Open me</a>";
const IMAGE = "<img src=x onerror=alert(1)>";

const DIAGRAMS: [string, string][] = [
  [
    "flowchart",
    `flowchart TD\n  A["Visible one ${FIELD}"] --> B["${FORM}"]\n  B -- "${LINK}" --> C{"${IMAGE} Visible two"}\n  click C "https://example.com/click"`,
  ],
  ["sequence", `sequenceDiagram\n  Alice->>Bob: Visible one ${FIELD}\n  Bob-->>Alice: ${FORM}\n  Note right of Bob: ${LINK}`],
  ["class", `classDiagram\n  class Vault["Visible one ${FIELD}"]\n  Vault : +${FORM}\n  Vault <|-- Other : ${LINK}`],
  ["state", `stateDiagram-v2\n  s1 : Visible one ${FIELD}\n  s2 : ${FORM}\n  s1 --> s2 : ${LINK}`],
  ["mindmap", `mindmap\n  root((Visible one ${FIELD}))\n    ${FORM}\n    ${LINK}`],
  ["journey", `journey\n  title Visible one ${FIELD}\n  section ${FORM}\n    ${LINK}: 5: Me`],
];

interface Drawn {
  error?: string;
  /** Elements that are not SVG (HTML in foreign objects), links and foreign objects themselves. */
  html: string[];
  links: number;
  foreign: number;
  handlers: string[];
  text: string;
}

/** Draws `source` with the renderer the answers use and reads what the page would hold. */
function draw(source: string): Promise<Drawn> {
  // Written as page source: the test runner would rewrite a dynamic import in a function.
  return page.evaluate<Drawn>(`(async () => {
    const { lazyMermaid } = await import("/chat/markdown/mermaid-plugin.ts");
    let svg;
    try {
      ({ svg } = await lazyMermaid.getMermaid().render("d" + Math.random().toString(36).slice(2), ${JSON.stringify(source)}));
    } catch (error) {
      return { error: String(error), html: [], links: 0, foreign: 0, handlers: [], text: "" };
    }
    const box = document.createElement("div");
    box.innerHTML = svg;
    document.body.append(box);
    const all = [...box.querySelectorAll("*")];
    const drawn = {
      html: all.filter((e) => e.namespaceURI !== "http://www.w3.org/2000/svg").map((e) => e.localName),
      links: box.querySelectorAll("a").length,
      foreign: box.querySelectorAll("foreignObject").length,
      handlers: all.flatMap((e) => [...e.attributes].filter((a) => a.name.startsWith("on")).map((a) => a.name)),
      text: box.textContent,
    };
    box.remove();
    return drawn;
  })()`);
}

it.each(DIAGRAMS)("a %s diagram shows hostile labels as text, with no live HTML", async (_, source) => {
  const drawn = await draw(source);
  expect(drawn.error).toBeUndefined();
  expect({ html: drawn.html, links: drawn.links, foreign: drawn.foreign, handlers: drawn.handlers }).toEqual({
    html: [],
    links: 0,
    foreign: 0,
    handlers: [],
  });
  // The label's own words are still drawn.
  expect(drawn.text).toContain("Visible one");
});
