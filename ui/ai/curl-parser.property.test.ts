// Properties of the curl-template parser over generated input: any text either parses or fails
// with the parser's own error, quoted words come back as written, and a generated template reads
// back to the method, address, query, headers and body it was made from.
import fc from "fast-check";
import { describe, expect, it } from "vitest";

import { CurlParseError, parseCurl, splitWords } from "./curl-parser";

const RUNS = { numRuns: 500 };

/** A word as a POSIX shell reads it back: single quotes, with ' written as '\''. */
const singleQuoted = (word: string) => `'${word.replace(/'/g, `'\\''`)}'`;
/** The same in double quotes: a backslash before ", \, $ and `. */
const doubleQuoted = (word: string) => `"${word.replace(/["\\$`]/g, (c) => `\\${c}`)}"`;

// Text with the characters that matter to the splitter well represented.
const shellText = fc.string({
  unit: fc.oneof(
    fc.constantFrom("'", '"', "\\", " ", "\t", "\n", "$", "`", "=", "&", ":", "{", "}", "-"),
    fc.string({ unit: "grapheme-ascii", minLength: 1, maxLength: 1 }),
    fc.string({ unit: "binary", minLength: 1, maxLength: 1 }),
  ),
  maxLength: 40,
});

const placeholder = fc.stringMatching(/^[A-Z][A-Z_]{0,8}$/).map((name) => `{{${name}}}`);
const segment = fc.oneof(fc.stringMatching(/^[a-z0-9-]{1,10}$/), placeholder);
const address = fc
  .record({
    scheme: fc.constantFrom("http", "https"),
    host: fc.oneof(fc.stringMatching(/^[a-z][a-z0-9-]{0,12}(\.[a-z]{2,6}){0,2}$/), placeholder),
    port: fc.option(fc.integer({ min: 1, max: 65535 }), { nil: undefined }),
    path: fc.array(segment, { maxLength: 4 }),
  })
  .map(({ scheme, host, port, path }) => `${scheme}://${host}${port ? `:${port}` : ""}/${path.join("/")}`);
const query = fc.dictionary(fc.stringMatching(/^[a-z][a-z0-9_]{0,8}$/), fc.oneof(fc.stringMatching(/^[a-zA-Z0-9._-]{0,10}$/), placeholder), {
  maxKeys: 3,
});
const headerName = fc.stringMatching(/^[A-Za-z][A-Za-z0-9-]{0,15}$/);
// Values are kept from the first colon on, trimmed: generate them already trimmed.
const headerValue = fc.string({ maxLength: 30 }).map((v) => v.replace(/[\r\n]/g, "").trim());
const jsonBody = fc.dictionary(fc.string({ maxLength: 8 }), fc.jsonValue({ maxDepth: 3 }), { maxKeys: 5 });

describe("curl-template parser properties", () => {
  it("parses any text or refuses it with its own error", () => {
    fc.assert(
      fc.property(
        fc.oneof(
          shellText,
          shellText.map((t) => `curl ${t}`),
        ),
        (text) => {
          try {
            parseCurl(text);
          } catch (e) {
            expect(e).toBeInstanceOf(CurlParseError);
            expect((e as Error).message).not.toBe("");
          }
        },
      ),
      RUNS,
    );
  });

  it("gives back the words it was given, whichever quoting wrote them", () => {
    fc.assert(
      fc.property(
        fc.array(shellText, { minLength: 1, maxLength: 6 }),
        fc.constantFrom(singleQuoted, doubleQuoted),
        fc.constantFrom(" ", "  ", "\t", " \\\n  "),
        (words, quote, gap) => {
          expect(splitWords(words.map(quote).join(gap))).toEqual(words);
        },
      ),
      RUNS,
    );
  });

  it("reads a generated template back to what it was made from", () => {
    const template = fc.record({
      method: fc.option(fc.constantFrom("GET", "POST", "PUT", "PATCH", "DELETE"), { nil: undefined }),
      address,
      query,
      headers: fc.array(fc.tuple(headerName, headerValue), { maxLength: 5 }),
      body: fc.option(jsonBody, { nil: undefined }),
      urlOption: fc.boolean(),
      flags: fc.subarray(["-s", "-S", "-L", "--compressed", "--no-buffer", "-sSL"]),
    });
    fc.assert(
      fc.property(template, (t) => {
        const queryText = new URLSearchParams(t.query).toString();
        const fullAddress = queryText ? `${t.address}?${queryText}` : t.address;
        const parts = ["curl", ...t.flags];
        if (t.method) parts.push("-X", t.method);
        parts.push(t.urlOption ? `--url ${singleQuoted(fullAddress)}` : singleQuoted(fullAddress));
        for (const [name, value] of t.headers) parts.push("-H", singleQuoted(`${name}: ${value}`));
        if (t.body !== undefined) parts.push("-d", singleQuoted(JSON.stringify(t.body)));

        const parsed = parseCurl(parts.join(" "));
        expect(parsed.method).toBe(t.method ?? (t.body !== undefined ? "POST" : "GET"));
        expect(parsed.url).toBe(t.address);
        expect(parsed.params ?? {}).toEqual(queryText ? Object.fromEntries(new URLSearchParams(queryText)) : {});
        // Header names are case-insensitive: the last spelling of a name holds its last value.
        const expected = new Map<string, [string, string]>();
        for (const [name, value] of t.headers) {
          expected.delete(name.toLowerCase());
          expected.set(name.toLowerCase(), [name, value]);
        }
        expect(parsed.header).toEqual(Object.fromEntries(expected.values()));
        // As JSON carries it (-0 is written as 0).
        expect(parsed.data).toEqual(t.body === undefined ? undefined : JSON.parse(JSON.stringify(t.body)));
      }),
      RUNS,
    );
  });
});
