// Reads a curl command line (a provider's request template) into a ParsedCurl. Templates hold
// "{{NAME}}" placeholders anywhere, the host included, so the address is never normalised by a
// URL parser: it is split into address and query by hand and kept as written.
import type { FormPart, ParsedCurl } from "@/settings/provider-types";

export class CurlParseError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "CurlParseError";
  }
}

// Short options of curl that take a value; every other letter is a flag.
const SHORT_WITH_VALUE = new Set("XHdFuoAebcmxTEKrwyYzCDPQtU");

// Long options of curl that take a value. Unknown long options are treated as flags, so an
// unfamiliar switch never swallows the address that follows it.
const LONG_WITH_VALUE = new Set([
  "request",
  "header",
  "data",
  "data-raw",
  "data-binary",
  "data-urlencode",
  "data-ascii",
  "json",
  "form",
  "form-string",
  "url",
  "user",
  "output",
  "user-agent",
  "referer",
  "cookie",
  "cookie-jar",
  "max-time",
  "connect-timeout",
  "proxy",
  "upload-file",
  "cert",
  "key",
  "config",
  "range",
  "write-out",
  "retry",
  "retry-delay",
  "retry-max-time",
  "limit-rate",
  "cacert",
  "capath",
  "oauth2-bearer",
  "resolve",
  "connect-to",
  "interface",
  "proxy-user",
  "max-redirs",
  "time-cond",
  "continue-at",
  "dump-header",
  "ftp-port",
  "quote",
  "telnet-option",
  "speed-limit",
  "speed-time",
  "expect100-timeout",
  "keepalive-time",
  "local-port",
  "dns-servers",
  "aws-sigv4",
  "variable",
]);

const DATA_OPTIONS = new Set(["d", "data", "data-raw", "data-binary", "data-urlencode", "data-ascii", "json"]);
const FORM_OPTIONS = new Set(["F", "form", "form-string"]);
const USER_OPTIONS = new Set(["u", "user"]);

const isBlank = (c: string | undefined) => c === " " || c === "\t";

/**
 * One word of curl's form syntax, from `start`: a double-quoted string (a backslash escapes a
 * quote or a backslash; text after the closing quote is passed over) or the text up to the next
 * ";" without blanks at either end. An unclosed quote is taken as written. Gives the word and
 * the position of the ";" that ends it (or the end of the text).
 */
function formWord(text: string, start: number): [string, number] {
  let i = start;
  while (isBlank(text[i])) i++;
  if (text[i] === '"') {
    let word = "";
    for (let j = i + 1; j < text.length; j++) {
      const c = text[j];
      if (c === "\\" && (text[j + 1] === '"' || text[j + 1] === "\\")) word += text[++j];
      else if (c === '"') {
        const end = text.indexOf(";", j + 1);
        return [word, end < 0 ? text.length : end];
      } else word += c;
    }
  }
  const semicolon = text.indexOf(";", i);
  const end = semicolon < 0 ? text.length : semicolon;
  return [text.slice(i, end).trim(), end];
}

/**
 * Reads a -F/--form entry the way curl does: "name=value", where a value beginning with "@" is
 * a file to upload and one beginning with "<" a file whose content is sent as the value, and
 * ";type=" and ";filename=" after the value set the part's content type and file name (other
 * ";name=value" settings are read and passed over). A --form-string entry is taken literally.
 */
export function readFormEntry(entry: string, literal = false): FormPart {
  const eq = entry.indexOf("=");
  if (eq < 0) throw new CurlParseError(`Form entry without "=": ${entry}`);
  const name = entry.slice(0, eq);
  const content = entry.slice(eq + 1);
  if (literal) return { name, kind: "text", value: content };
  const kind = content.startsWith("@") ? "file" : content.startsWith("<") ? "content" : "text";
  let [value, at] = formWord(content, kind === "text" ? 0 : 1);
  const part: FormPart = { name, kind, value };
  while (at < content.length) {
    let i = at + 1;
    while (isBlank(content[i])) i++;
    const setting = /^(type|filename|headers|encoder)=/i.exec(content.slice(i, i + 9));
    if (!setting) {
      const next = content.indexOf(";", i);
      at = next < 0 ? content.length : next;
      continue;
    }
    [value, at] = formWord(content, i + setting[0].length);
    const key = setting[1].toLowerCase();
    if (key === "type") part.type = value;
    else if (key === "filename") part.filename = value;
  }
  return part;
}

/**
 * Splits a command into words the way a POSIX shell does for quoting: blanks separate words,
 * single quotes keep everything literally, double quotes keep everything but let a backslash
 * escape a quote, backslash, dollar or backquote; adjacent quoted and bare parts join. A
 * backslash at the end of a line continues the line (outside single quotes), as in a command
 * pasted over several lines, Windows line ends included.
 */
export function splitWords(text: string): string[] {
  const continuation = (at: number) => (text[at + 1] === "\n" ? 2 : text[at + 1] === "\r" && text[at + 2] === "\n" ? 3 : 0);
  const words: string[] = [];
  let current = "";
  let inWord = false;
  let i = 0;
  while (i < text.length) {
    const c = text[i];
    if (c === "'") {
      const end = text.indexOf("'", i + 1);
      if (end < 0) throw new CurlParseError("Unterminated single quote");
      current += text.slice(i + 1, end);
      inWord = true;
      i = end + 1;
    } else if (c === '"') {
      i++;
      let closed = false;
      while (i < text.length) {
        const d = text[i];
        if (d === "\\" && continuation(i)) {
          i += continuation(i);
        } else if (d === "\\" && i + 1 < text.length && '"\\$`'.includes(text[i + 1])) {
          current += text[i + 1];
          i += 2;
        } else if (d === '"') {
          closed = true;
          i++;
          break;
        } else {
          current += d;
          i++;
        }
      }
      if (!closed) throw new CurlParseError("Unterminated double quote");
      inWord = true;
    } else if (/\s/.test(c)) {
      if (inWord) words.push(current);
      current = "";
      inWord = false;
      i++;
    } else if (c === "\\" && continuation(i)) {
      i += continuation(i);
    } else if (c === "\\" && i + 1 < text.length) {
      current += text[i + 1];
      inWord = true;
      i += 2;
    } else {
      current += c;
      inWord = true;
      i++;
    }
  }
  if (inWord) words.push(current);
  return words;
}

interface Option {
  name: string; // short letter or long name without dashes
  value?: string;
}

/** Turns the words after "curl" into options and bare words (the address candidates). */
function readOptions(words: string[]): { options: Option[]; bare: string[] } {
  const options: Option[] = [];
  const bare: string[] = [];
  for (let i = 0; i < words.length; i++) {
    const word = words[i];
    if (word.startsWith("--") && word.length > 2) {
      const name = word.slice(2);
      if (LONG_WITH_VALUE.has(name)) {
        if (i + 1 >= words.length) throw new CurlParseError(`Option --${name} needs a value`);
        options.push({ name, value: words[++i] });
      } else {
        options.push({ name });
      }
    } else if (word.startsWith("-") && word.length > 1) {
      // Letters may be grouped ("-sSL"); a letter that takes a value takes the rest of the word
      // or, when it ends the word, the next word ("-XPOST", "-X POST").
      for (let j = 1; j < word.length; j++) {
        const letter = word[j];
        if (!SHORT_WITH_VALUE.has(letter)) {
          options.push({ name: letter });
          continue;
        }
        let value = word.slice(j + 1);
        if (value === "") {
          if (i + 1 >= words.length) throw new CurlParseError(`Option -${letter} needs a value`);
          value = words[++i];
        }
        options.push({ name: letter, value });
        break;
      }
    } else {
      bare.push(word);
    }
  }
  return { options, bare };
}

/** The parsed value of one -d text: JSON when it is JSON, else its "&"-separated pairs. */
function parseDataText(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    const pairs: Record<string, string> = {};
    for (const part of text.split("&")) {
      const eq = part.indexOf("=");
      if (eq < 0) pairs[part] = "";
      else pairs[part.slice(0, eq)] = part.slice(eq + 1);
    }
    return pairs;
  }
}

const ABSOLUTE_ADDRESS = /^[A-Za-z][A-Za-z0-9+.-]*:\/\/[^/?#\s]+/;

/** Parses a curl command line; throws CurlParseError with a readable message. */
export function parseCurl(command: string): ParsedCurl {
  if (typeof command !== "string" || command.trim() === "") throw new CurlParseError("The command is empty");
  const words = splitWords(command);
  if (words.length === 0) throw new CurlParseError("The command is empty");
  const { options, bare } = readOptions(words.slice(1));

  let address: string | undefined = bare.length > 0 ? bare[0].replace(/'/g, "") : undefined;
  let method: string | undefined;
  const header: Record<string, string> = {};
  const headerNames = new Map<string, string>(); // lower-cased name -> name as stored
  const dataTexts: string[] = [];
  const form: string[] = [];
  const formParts: FormPart[] = [];
  let user: string | undefined;

  for (const { name, value } of options) {
    if (value === undefined) continue;
    if (name === "X" || name === "request") method = value;
    else if (name === "url") address = value.replace(/'/g, "");
    else if (name === "H" || name === "header") {
      const colon = value.indexOf(":");
      if (colon < 0) continue;
      const key = value.slice(0, colon).trim();
      if (key === "") continue;
      // Header names are case-insensitive: a later spelling replaces an earlier one.
      const previous = headerNames.get(key.toLowerCase());
      if (previous !== undefined) delete header[previous];
      header[key] = value.slice(colon + 1).trim();
      headerNames.set(key.toLowerCase(), key);
    } else if (DATA_OPTIONS.has(name)) dataTexts.push(value);
    else if (FORM_OPTIONS.has(name)) {
      form.push(value);
      formParts.push(readFormEntry(value, name === "form-string"));
    } else if (USER_OPTIONS.has(name)) user = value;
  }

  if (address === undefined) throw new CurlParseError("The command names no address");
  if (!ABSOLUTE_ADDRESS.test(address)) throw new CurlParseError(`Invalid URL: ${address}`);

  const parsed: ParsedCurl = { method: method ?? (dataTexts.length > 0 || form.length > 0 ? "POST" : "GET"), header };
  const hash = address.indexOf("#");
  if (hash >= 0) address = address.slice(0, hash);
  const question = address.indexOf("?");
  if (question >= 0) {
    parsed.params = Object.fromEntries(new URLSearchParams(address.slice(question + 1)));
    address = address.slice(0, question);
  }
  parsed.url = address;

  if (dataTexts.length === 1) parsed.data = parseDataText(dataTexts[0]);
  else if (dataTexts.length > 1) {
    const pairs: Record<string, string> = {};
    for (const text of dataTexts) {
      const eq = text.indexOf("=");
      if (eq < 0) pairs[text] = "";
      else pairs[text.slice(0, eq)] = text.slice(eq + 1);
    }
    parsed.data = pairs;
  }
  if (form.length > 0) {
    parsed.form = form;
    parsed.formParts = formParts;
  }
  if (user !== undefined) parsed.user = user;
  return parsed;
}

/** The parse result as a value: the ParsedCurl, or the parser's message. */
export function tryParseCurl(command: string): { ok: true; value: ParsedCurl } | { ok: false; message: string } {
  try {
    return { ok: true, value: parseCurl(command) };
  } catch (e) {
    return { ok: false, message: e instanceof Error && e.message ? e.message : "Unknown error" };
  }
}
