// A fenced code block of an answer: a header with the language and the copy and download
// controls, and the code. The code shows as plain text at once; its colours follow once the page
// has painted and the block is near the view (see highlight-queue). While an answer streams, the
// lines already complete are highlighted as they arrive, each only once.
import { memo, useEffect, useRef, useState, type ReactNode } from "react";
import type { GrammarState } from "shiki/core";
import { CodeBlockCopyButton, CodeBlockDownloadButton } from "streamdown";
import { highlightQueue, type Work } from "./highlight-queue";
import { cacheLines, cachedLines, grammarOf, highlighterFor, tokenizeLines, type StyledLine } from "./highlighter";

/** Lines tokenized in one step. */
const LINES_PER_STEP = 40;

interface Highlighted {
  /** The code these lines cover: whole lines, from the start of the block. */
  code: string;
  lines: StyledLine[];
  state?: GrammarState;
}

/** The part of `code` that can be highlighted now: all of it once complete, else its whole lines. */
export function highlightable(code: string, incomplete: boolean): string {
  return incomplete ? code.slice(0, code.lastIndexOf("\n") + 1) : code;
}

/** The lines of a piece of code: a final line break closes the last line rather than opening one. */
export function splitLines(code: string): string[] {
  if (code === "") return [];
  return (code.endsWith("\n") ? code.slice(0, -1) : code).split("\n");
}

function useHighlightedLines(code: string, language: string, incomplete: boolean, element: React.RefObject<Element | null>) {
  const grammar = grammarOf(language);
  const target = highlightable(code, incomplete);
  const [done, setDone] = useState<Highlighted | null>(() => {
    const lines = grammar && !incomplete ? cachedLines(grammar, code) : undefined;
    return lines ? { code, lines } : null;
  });
  const latest = useRef(done);
  latest.current = done;

  useEffect(() => {
    if (!grammar || target === "" || latest.current?.code === target) return;
    if (!incomplete) {
      const lines = cachedLines(grammar, target);
      if (lines) {
        setDone({ code: target, lines });
        return;
      }
    }
    // Lines highlighted before stay: only the ones added since are tokenized.
    const before = latest.current;
    const resume = before?.code.endsWith("\n") && target.startsWith(before.code) ? before : null;
    const pending = splitLines(target.slice(resume?.code.length ?? 0));
    let cancelled = false;
    let work: Work | null = null;
    void highlighterFor(grammar).then(
      (highlighter) => {
        if (cancelled) return;
        const lines = [...(resume?.lines ?? [])];
        let state = resume?.state;
        let next = 0;
        work = {
          step() {
            if (cancelled) return true;
            const slice = pending.slice(next, next + LINES_PER_STEP);
            const result = tokenizeLines(highlighter, slice.join("\n"), grammar, state);
            lines.push(...result.lines.slice(0, slice.length));
            state = result.state;
            next += slice.length;
            if (next < pending.length) return false;
            if (!incomplete) cacheLines(grammar, target, lines);
            setDone({ code: target, lines, state });
            return true;
          },
        };
        highlightQueue.add(work, element.current);
      },
      (error: unknown) => console.error("Failed to load the code highlighter:", error),
    );
    return () => {
      cancelled = true;
      if (work) highlightQueue.remove(work);
    };
  }, [grammar, target, incomplete, element]);

  return done && code.startsWith(done.code) ? done : null;
}

const LINE = [
  "block",
  "before:content-[counter(line)]",
  "before:inline-block",
  "before:[counter-increment:line]",
  "before:w-6",
  "before:mr-4",
  "before:text-[13px]",
  "before:text-right",
  "before:text-muted-foreground/50",
  "before:font-mono",
  "before:select-none",
].join(" ");

function Line({ children }: { children: ReactNode }) {
  return <span className={LINE}>{children}</span>;
}

function styledLine(line: StyledLine): ReactNode {
  if (line.length === 0 || (line.length === 1 && line[0][0] === "")) return "\n";
  return line.map(([text, className], i) =>
    className ? (
      <span key={i} className={className}>
        {text}
      </span>
    ) : (
      text
    ),
  );
}

export const CodeBlock = memo(function CodeBlock({ code, language, incomplete }: { code: string; language: string; incomplete: boolean }) {
  const block = useRef<HTMLDivElement | null>(null);
  const highlighted = useHighlightedLines(code, language, incomplete, block);
  const rows: ReactNode[] = (highlighted?.lines ?? []).map((line, i) => <Line key={i}>{styledLine(line)}</Line>);
  const rest = splitLines(code.slice(highlighted?.code.length ?? 0));
  rest.forEach((line, i) => rows.push(<Line key={rows.length + i}>{line === "" ? "\n" : line}</Line>));
  return (
    <div
      ref={block}
      className="border-border bg-sidebar my-4 flex w-full flex-col gap-2 rounded-xl border p-2 [contain-intrinsic-size:auto_200px] [content-visibility:auto]"
      data-streamdown="code-block"
      data-language={language}
      data-incomplete={incomplete || undefined}
      data-highlighted={highlighted && highlighted.code === code ? "" : undefined}
      dir="ltr"
    >
      <div className="text-muted-foreground flex h-8 items-center text-xs" data-streamdown="code-block-header">
        <span className="ml-1 font-mono lowercase">{language}</span>
        <div className="ml-auto flex items-center gap-2 pr-1" data-streamdown="code-block-actions">
          <CodeBlockDownloadButton code={code} language={language} />
          <CodeBlockCopyButton code={code} />
        </div>
      </div>
      <div className="border-border bg-background overflow-x-auto rounded-md border p-4 text-sm" data-streamdown="code-block-body">
        <pre>
          <code className="[counter-increment:line_0] [counter-reset:line]">{rows}</code>
        </pre>
      </div>
    </div>
  );
});
