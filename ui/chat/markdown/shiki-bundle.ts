// The highlighter of answers' code, kept small: a handful of grammars and the two GitHub themes
// with the JavaScript regex engine, instead of all of shiki's hundreds of chunks and a wasm engine.
import { createBundledHighlighter, type BundledLanguageInfo } from "shiki/core";
import { createJavaScriptRegexEngine } from "shiki/engine/javascript";

export const bundledLanguagesInfo: BundledLanguageInfo[] = [
  { id: "javascript", name: "JavaScript", aliases: ["js", "mjs", "cjs"], import: () => import("@shikijs/langs/javascript") },
  { id: "typescript", name: "TypeScript", aliases: ["ts", "mts", "cts"], import: () => import("@shikijs/langs/typescript") },
  { id: "jsx", name: "JSX", import: () => import("@shikijs/langs/jsx") },
  { id: "tsx", name: "TSX", import: () => import("@shikijs/langs/tsx") },
  { id: "json", name: "JSON", import: () => import("@shikijs/langs/json") },
  { id: "shellscript", name: "Shell", aliases: ["bash", "sh", "shell", "zsh"], import: () => import("@shikijs/langs/shellscript") },
  { id: "python", name: "Python", aliases: ["py"], import: () => import("@shikijs/langs/python") },
  { id: "html", name: "HTML", import: () => import("@shikijs/langs/html") },
  { id: "css", name: "CSS", import: () => import("@shikijs/langs/css") },
  { id: "markdown", name: "Markdown", aliases: ["md"], import: () => import("@shikijs/langs/markdown") },
  { id: "yaml", name: "YAML", aliases: ["yml"], import: () => import("@shikijs/langs/yaml") },
  { id: "sql", name: "SQL", import: () => import("@shikijs/langs/sql") },
  { id: "c", name: "C", import: () => import("@shikijs/langs/c") },
  { id: "cpp", name: "C++", aliases: ["c++"], import: () => import("@shikijs/langs/cpp") },
  { id: "rust", name: "Rust", aliases: ["rs"], import: () => import("@shikijs/langs/rust") },
  { id: "go", name: "Go", import: () => import("@shikijs/langs/go") },
  { id: "java", name: "Java", import: () => import("@shikijs/langs/java") },
  { id: "diff", name: "Diff", import: () => import("@shikijs/langs/diff") },
];

const bundledLanguages = Object.fromEntries(bundledLanguagesInfo.map((info) => [info.id, info.import]));

const bundledThemes = {
  "github-light": () => import("@shikijs/themes/github-light"),
  "github-dark": () => import("@shikijs/themes/github-dark"),
};

export const createHighlighter = createBundledHighlighter({
  langs: bundledLanguages,
  themes: bundledThemes,
  engine: () => createJavaScriptRegexEngine(),
});
