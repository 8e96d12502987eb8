// Rendering an answer while it streams in: the answer view as the bar uses it (the renderer keeps
// the blocks that did not change) against re-rendering the whole text for every piece (the
// reference, measured in the same run). Vitest prints how many times faster the first is.
//
// Run from ui/:  npx vitest bench --run --dir ../bench streaming-markdown
import { bench, describe } from "vitest";
import { createElement, createRoot, flushSync } from "../ui/tests/react-dom-for-bench";
import { Markdown } from "@/chat/markdown/markdown";

// A typical longer answer: headings, paragraphs with inline marks, lists and a table.
function answer(sections: number): string {
  const parts: string[] = [];
  for (let i = 0; i < sections; i++) {
    parts.push(
      `## Step ${i + 1}\n\nOpen the **settings** of item ${i} and check the _value_ of \`option_${i}\`; ` +
        `it should match what the [guide](https://example.com/${i}) says.\n\n` +
        `- first point of step ${i}\n- second point, with **bold** text\n- third point\n\n` +
        `| name | value |\n| --- | --- |\n| a${i} | ${i} |\n| b${i} | ${i * 2} |\n`,
    );
  }
  return parts.join("\n");
}

/** The answer as the pieces a provider streams, about `size` characters each. */
function pieces(text: string, size: number): string[] {
  const out: string[] = [];
  for (let i = 0; i < text.length; i += size) out.push(text.slice(i, i + size));
  return out;
}

const PIECES = pieces(answer(8), 24);

function stream(remountEachPiece: boolean): void {
  const host = document.createElement("div");
  document.body.append(host);
  const root = createRoot(host);
  let shown = "";
  PIECES.forEach((piece, i) => {
    shown += piece;
    flushSync(() => root.render(createElement(Markdown, { key: remountEachPiece ? i : "answer", isStreaming: true, children: shown })));
  });
  root.unmount();
  host.remove();
}

describe(`an answer of ${PIECES.length} pieces`, () => {
  bench("reference: the whole text rendered afresh for every piece", () => stream(true), { iterations: 3, time: 0 });
  bench("answer view: only changed blocks rendered again", () => stream(false), { iterations: 3, time: 0 });
});
