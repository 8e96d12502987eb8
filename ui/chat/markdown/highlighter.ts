// Code highlighting for answers: one highlighter for the page with the two GitHub themes, each
// language's grammar loaded the first time a block of it is highlighted, and lines turned into
// runs of text with the class of their colour (see token-classes). Code is tokenized a slice of
// lines at a time, carrying the grammar's state from one slice to the next, so a long block can
// be highlighted in steps between which the page paints.
import type { GrammarState, HighlighterGeneric } from "shiki/core";
import { bundledLanguagesInfo, createHighlighter } from "./shiki-bundle";
import { parseStyleText, styleKey, tokenClasses, type TokenClasses } from "./token-classes";

type Highlighter = HighlighterGeneric<string, string>;

/** A run of text and the class of its colour; null for the code's own colour. */
export type Segment = [text: string, className: string | null];
export type StyledLine = Segment[];

const THEMES = { light: "github-light", dark: "github-dark" } as const;
// Longer lines stay plain: one pathological line must not hold the page.
const MAX_LINE_LENGTH = 4000;

const languages = new Map<string, string>(
  bundledLanguagesInfo.flatMap((info) => [[info.id, info.id] as const, ...(info.aliases ?? []).map((a) => [a, info.id] as const)]),
);

/** The grammar a fence's language names (aliases included), or null when there is none. */
export function grammarOf(language: string): string | null {
  return languages.get(language.trim().toLowerCase()) ?? null;
}

let highlighter: Promise<Highlighter> | null = null;
const grammars = new Map<string, Promise<void>>();

/** The page's highlighter with the grammar loaded. */
export async function highlighterFor(grammar: string): Promise<Highlighter> {
  highlighter ??= createHighlighter({ themes: [THEMES.light, THEMES.dark], langs: [] }) as Promise<Highlighter>;
  const h = await highlighter;
  let loaded = grammars.get(grammar);
  if (!loaded) {
    loaded = h.loadLanguage(grammar as Parameters<Highlighter["loadLanguage"]>[0]);
    grammars.set(grammar, loaded);
  }
  await loaded;
  return h;
}

/**
 * The styled lines of `code` (lines joined by "\n") and the grammar's state after its last line,
 * continuing from `state` (the state after the lines before it).
 */
export function tokenizeLines(
  h: Highlighter,
  code: string,
  grammar: string,
  state?: GrammarState,
  classes: TokenClasses = tokenClasses(),
): { lines: StyledLine[]; state: GrammarState | undefined } {
  const result = h.codeToTokens(code, {
    lang: grammar,
    themes: THEMES,
    grammarState: state,
    tokenizeMaxLineLength: MAX_LINE_LENGTH,
  });
  const own = styleKey(parseStyleText(`color:${result.fg ?? ""}`));
  const lines = result.tokens.map((tokens) => {
    const line: StyledLine = [];
    for (const token of tokens) {
      const style = token.htmlStyle ?? (token.color ? { color: token.color } : {});
      const className = styleKey(style) === own || Object.keys(style).length === 0 ? null : classes.classFor(style);
      const last = line[line.length - 1];
      if (last && last[1] === className) last[0] += token.content;
      else line.push([token.content, className]);
    }
    return line;
  });
  return { lines, state: result.grammarState };
}

// Highlighted blocks, kept for a while: a long conversation scrolled back and forth shows the
// same blocks again. Bounded by the characters of code held.
const MAX_CACHED_CHARS = 512 * 1024;
const cache = new Map<string, { lines: StyledLine[]; chars: number }>();
let cachedChars = 0;

const cacheKey = (grammar: string, code: string) => `${grammar}\n${code}`;

export function cachedLines(grammar: string, code: string): StyledLine[] | undefined {
  const key = cacheKey(grammar, code);
  const hit = cache.get(key);
  if (!hit) return undefined;
  cache.delete(key);
  cache.set(key, hit);
  return hit.lines;
}

export function cacheLines(grammar: string, code: string, lines: StyledLine[]): void {
  if (code.length > MAX_CACHED_CHARS / 4) return;
  const key = cacheKey(grammar, code);
  const old = cache.get(key);
  if (old) cachedChars -= old.chars;
  cache.set(key, { lines, chars: code.length });
  cachedChars += code.length;
  for (const [oldest, entry] of cache) {
    if (cachedChars <= MAX_CACHED_CHARS) break;
    cache.delete(oldest);
    cachedChars -= entry.chars;
  }
}
