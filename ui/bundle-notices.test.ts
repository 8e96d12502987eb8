// @vitest-environment node
import { describe, expect, it } from "vitest";
import { copyrightLines, dep5License, licenceComments, packageDir, paragraph } from "./bundle-notices.ts";

describe("copyright statements of licence texts and comments", () => {
  it.each([
    ["a plain line", "MIT License\n\nCopyright (c) 2017 Braintree\n\nPermission is hereby granted", ["Copyright (c) 2017 Braintree"]],
    [
      "the terms' own words are no holders",
      "IN NO EVENT SHALL THE AUTHORS OR\nCOPYRIGHT HOLDERS BE LIABLE\nThe above copyright notice and\nCopyright notice must stay",
      [],
    ],
    [
      "an Apache clause (c) and its copyright licence",
      "(c) You must retain, in the Source form\ncopyright license to reproduce\n   Copyright [yyyy] [name of copyright owner]\n   Copyright 2022 Joe Bell",
      ["Copyright 2022 Joe Bell"],
    ],
    [
      "a statement over several lines ends at a blank line",
      "Copyright (c) 2016-2020 Alexey Svetliakov,\nsnerks <https://github.com\nHavret> and others.\n\nCopyright 2021 Mike Bostock",
      ["Copyright (c) 2016-2020 Alexey Svetliakov, snerks <https://github.com Havret> and others.", "Copyright 2021 Mike Bostock"],
    ],
    [
      "a comment's statement ends where its terms start",
      "ONNX Runtime Web v1.31.1\nCopyright (c) Microsoft Corporation. All rights reserved.\nLicensed under the MIT License.",
      ["Copyright (c) Microsoft Corporation. All rights reserved."],
    ],
    ["a year after (c) or ©", "(c) 2014 Jane\n\n© 2015 John\n\n(c) Cure53 and other contributors", ["(c) 2014 Jane", "© 2015 John"]],
  ])("%s", (_, text, expected) => {
    expect(copyrightLines(text)).toEqual(expected);
  });
});

describe("licence comments of bundled files", () => {
  it("keeps the comments that name a licence or a holder, without their markers", () => {
    const source = [
      "/*! Check if previously processed */",
      "/*!\n * ONNX Runtime Web v1.31.1\n * Copyright (c) Microsoft Corporation.\n */",
      "/**\n * @license\n * Copyright 2019 Google LLC.\n */",
      "/* Copyright 2020 X, a plain comment the minifier drops */",
      'const s = "/*! not a comment";',
    ].join("\nvar x;\n");
    expect(licenceComments(source)).toEqual(["ONNX Runtime Web v1.31.1\nCopyright (c) Microsoft Corporation.", "@license\nCopyright 2019 Google LLC."]);
  });
});

describe("licence expressions in the copyright format", () => {
  it.each([
    ["MIT", "MIT", ["MIT"]],
    ["(MPL-2.0 OR Apache-2.0)", "MPL-2.0 or Apache-2.0", ["MPL-2.0", "Apache-2.0"]],
    ["MIT AND ISC AND BSD-3-Clause", "MIT and ISC and BSD-3-Clause", ["MIT", "ISC", "BSD-3-Clause"]],
    ["GPL-2.0+ WITH Classpath-exception-2.0", "GPL-2.0+ with Classpath-exception-2.0 exception", ["GPL-2.0"]],
  ])("%s", (expression, name, ids) => {
    expect(dep5License(expression)).toEqual({ name, ids });
  });

  it("refuses an expression whose grouping the format cannot write", () => {
    expect(() => dep5License("MIT AND (ISC OR Apache-2.0)")).toThrow(/mixed/);
  });
});

describe("paragraphs", () => {
  it("continues each line with a space and writes blank lines as a dot", () => {
    expect(paragraph([["License", "MIT\r\nFirst line\r\n\r\n\tindented  \n"]])).toBe("License: MIT\n First line\n .\n     indented\n .");
  });
});

describe("the package a bundled file belongs to", () => {
  it.each([
    ["/src/ui/node_modules/katex/dist/katex.mjs", "/src/ui/node_modules/katex"],
    ["/src/ui/node_modules/mermaid/node_modules/katex/dist/katex.mjs", "/src/ui/node_modules/mermaid/node_modules/katex"],
    ["/src/ui/node_modules/@ricky0123/vad-web/dist/index.js", "/src/ui/node_modules/@ricky0123/vad-web"],
    ["/src/ui/chat/markdown/markdown.tsx", null],
  ])("%s", (file, dir) => {
    expect(packageDir(file)).toBe(dir);
  });
});
