// Colours of highlighted code as classes. Each distinct token style (a light and a dark colour,
// sometimes a font style) becomes one class, with one rule for the light theme and one for the
// dark, in a style sheet of the page's own. Tokens are never styled inline: in WebKitGTK an
// element styled from inline custom properties keeps about 7 KB of native memory after it is
// removed, and one answer with code has thousands of tokens. The number of classes is bounded by
// the two themes' palettes.

/** A token's style as the highlighter gives it: CSS properties, the dark theme's as "--shiki-dark…". */
export type TokenStyle = Record<string, string>;

const DARK = "--shiki-dark";
// Only plain colour and font values reach the style sheet.
const SAFE_VALUE = /^[#\w\s.,%()-]+$/;
const LIGHT_PROPERTIES = new Set(["color", "background-color", "font-style", "font-weight", "text-decoration"]);

/** The same style always gives the same key, whatever the order or case of its entries. */
export function styleKey(style: TokenStyle): string {
  return Object.keys(style)
    .sort()
    .map((name) => `${name}:${style[name].toLowerCase()}`)
    .join(";");
}

/** The light and dark rules of a style for `className`; properties of other kinds are left out. */
export function styleRules(className: string, style: TokenStyle): string[] {
  const light: string[] = [];
  const dark: string[] = [];
  for (const [name, value] of Object.entries(style)) {
    if (!SAFE_VALUE.test(value)) continue;
    if (name === DARK) dark.push(`color:${value}`);
    else if (name === `${DARK}-bg`) dark.push(`background-color:${value}`);
    else if (name.startsWith(`${DARK}-`) && LIGHT_PROPERTIES.has(name.slice(DARK.length + 1))) dark.push(`${name.slice(DARK.length + 1)}:${value}`);
    else if (LIGHT_PROPERTIES.has(name)) light.push(`${name}:${value}`);
  }
  const rules: string[] = [];
  if (light.length > 0) rules.push(`.${className}{${light.join(";")}}`);
  if (dark.length > 0) rules.push(`.dark .${className}{${dark.join(";")}}`);
  return rules;
}

/** Parses a "color:#24292e;--shiki-dark:#e1e4e8" text (the highlighter's default colours). */
export function parseStyleText(text: string | undefined): TokenStyle {
  const style: TokenStyle = {};
  for (const part of (text ?? "").split(";")) {
    const colon = part.indexOf(":");
    if (colon > 0) style[part.slice(0, colon).trim()] = part.slice(colon + 1).trim();
  }
  return style;
}

export class TokenClasses {
  private readonly names = new Map<string, string>();

  constructor(
    private readonly insertRule: (rule: string) => void,
    private readonly prefix = "zk-tok",
  ) {}

  /** The class of a style, its rules added the first time it is seen. */
  classFor(style: TokenStyle): string {
    const key = styleKey(style);
    let name = this.names.get(key);
    if (name === undefined) {
      name = `${this.prefix}${this.names.size}`;
      this.names.set(key, name);
      for (const rule of styleRules(name, style)) this.insertRule(rule);
    }
    return name;
  }

  get size(): number {
    return this.names.size;
  }
}

let pageClasses: TokenClasses | null = null;

/** The page's classes, written into a style element of their own in the document's head. */
export function tokenClasses(): TokenClasses {
  if (!pageClasses) {
    const element = document.createElement("style");
    element.dataset.zorvek = "code-tokens";
    document.head.appendChild(element);
    const sheet = element.sheet;
    pageClasses = new TokenClasses((rule) => {
      if (sheet) sheet.insertRule(rule, sheet.cssRules.length);
      else element.appendChild(document.createTextNode(rule));
    });
  }
  return pageClasses;
}
