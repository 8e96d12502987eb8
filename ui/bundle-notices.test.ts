// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  allLicences,
  commentLicences,
  controlParagraphs,
  copyrightLines,
  dep5License,
  licenceComments,
  packageDir,
  paragraph,
  sourceOrigin,
  sourcePath,
  statedLicence,
  titledLicences,
} from "./bundle-notices.ts";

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
    [
      "a banner's holder between bars needs no year",
      "@license DOMPurify 3.5.1 | (c) Cure53 and other contributors | Released under the Apache license 2.0",
      ["(c) Cure53 and other contributors"],
    ],
    [
      "a banner's statement between dashes",
      "regenerator-runtime -- Copyright (c) 2014-present, Facebook, Inc. -- license (MIT): https://example.org",
      ["Copyright (c) 2014-present, Facebook, Inc."],
    ],
    ["a bar that is no banner's", "tailwindcss v4.3.5 | MIT License | https://tailwindcss.com", []],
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
    ["GPL-2.0+ WITH Classpath-exception-2.0", "GPL-2.0+ with Classpath-2.0 exception", ["GPL-2.0"]],
    ["Apache-2.0 WITH LLVM-exception", "Apache-2.0 with LLVM exception", ["Apache-2.0"]],
  ])("%s", (expression, name, ids) => {
    expect(dep5License(expression)).toEqual({ name, ids });
  });

  it("refuses an expression whose grouping the format cannot write", () => {
    expect(() => dep5License("MIT AND (ISC OR Apache-2.0)")).toThrow(/mixed/);
  });
});

describe("licences named in licence comments", () => {
  it.each([
    ["none", ["ONNX Runtime Web v1.31.1\nCopyright (c) Microsoft Corporation.\nLicensed under the MIT License."], []],
    [
      "the Apache notice, once for many headers",
      [
        '@license\nCopyright 2021 Google LLC.\nLicensed under the Apache License, Version 2.0 (the "License");',
        "@license\nCopyright 2020 Google LLC.\nLicensed under the Apache License, Version 2.0",
      ],
      ["Apache-2.0"],
    ],
    ["SPDX identifiers", ["SPDX-License-Identifier: BSD-3-Clause", "SPDX-License-Identifier: MIT"], ["BSD-3-Clause", "MIT"]],
  ])("%s", (_, comments, ids) => {
    expect(commentLicences(comments)).toEqual(ids);
  });
});

describe("the licences of a whole made of parts", () => {
  it("names each licence once, in the order met", () => {
    expect(allLicences(["MIT and Apache-2.0", "BSD-3-Clause and Lucent", "Apache-2.0", "MPL-2.0"])).toBe(
      "MIT and Apache-2.0 and BSD-3-Clause and Lucent and MPL-2.0",
    );
  });

  it("refuses a choice among others, which the format cannot group", () => {
    expect(allLicences(["MPL-2.0 or Apache-2.0"])).toBe("MPL-2.0 or Apache-2.0");
    expect(() => allLicences(["MIT", "MPL-2.0 or Apache-2.0"])).toThrow(/choice/);
  });
});

describe("control paragraphs", () => {
  it("reads fields, continuation lines and blank lines, paragraph by paragraph", () => {
    const text =
      "Name: RE2\nCopyright: 2002 Google Inc.\n 2014 Samsung\nLicense: BSD-3-Clause\n First line\n .\n   indented\n\n\nName: ONNX\r\nLicense: Apache-2.0\n";
    expect(controlParagraphs(text)).toEqual([
      new Map([
        ["Name", "RE2"],
        ["Copyright", "2002 Google Inc.\n2014 Samsung"],
        ["License", "BSD-3-Clause\nFirst line\n\n  indented"],
      ]),
      new Map([
        ["Name", "ONNX"],
        ["License", "Apache-2.0"],
      ]),
    ]);
  });

  it.each([
    ["a continuation line first", " orphan\nName: x"],
    ["a line that is no field", "Name: x\nnot a field"],
  ])("refuses %s", (_, text) => {
    expect(() => controlParagraphs(text)).toThrow(/bundle notices/);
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

describe("sources a package's own source map names", () => {
  const parser = "/src/ui/node_modules/@mermaid-js/parser";
  const chunks = `${parser}/dist/chunks/core`;
  it.each([
    ["its own file", "../../../src/grammar.ts", `${parser}/src/grammar.ts`, null],
    [
      "a pnpm store's package, named with its version",
      "../../../../../node_modules/.pnpm/@chevrotain+gast@11.1.2/node_modules/@chevrotain/gast/src/model.ts",
      `${parser}/node_modules/.pnpm/@chevrotain+gast@11.1.2/node_modules/@chevrotain/gast/src/model.ts`,
      { name: "@chevrotain/gast", version: "11.1.2", dir: `${parser}/node_modules/.pnpm/@chevrotain+gast@11.1.2/node_modules/@chevrotain/gast` },
    ],
    [
      "a store's package with peers in its folder's name",
      "../../../../../node_modules/.pnpm/chevrotain-allstar@0.3.1_chevrotain@11.1.2/node_modules/chevrotain-allstar/lib/all-star.js",
      `${parser}/node_modules/.pnpm/chevrotain-allstar@0.3.1_chevrotain@11.1.2/node_modules/chevrotain-allstar/lib/all-star.js`,
      {
        name: "chevrotain-allstar",
        version: "0.3.1",
        dir: `${parser}/node_modules/.pnpm/chevrotain-allstar@0.3.1_chevrotain@11.1.2/node_modules/chevrotain-allstar`,
      },
    ],
    ["a file of its publisher's workspace, out of its folder", "../../../../../../shared/src/utils.ts", `${parser}/shared/src/utils.ts`, null],
    ["a URL that names no package", "webpack://LIB/src/uri.ts", `${parser}/webpack:/LIB/src/uri.ts`, { source: "webpack://LIB/src/uri.ts" }],
    [
      "a URL that names a package without its version",
      "webpack://LIB/node_modules/path-browserify/index.js",
      `${parser}/webpack:/LIB/node_modules/path-browserify/index.js`,
      { name: "path-browserify", version: null },
    ],
  ])("%s", (_, source, placed, origin) => {
    expect(sourcePath(source, chunks, "", parser)).toBe(placed);
    expect(sourceOrigin(source, placed, parser)).toEqual(origin);
  });
});

describe("licences named by licence files and fonts", () => {
  it("finds each licence a licence file's title lines name", () => {
    const lucide =
      "ISC License\n\nCopyright (c) 2026 Lucide\n\nPermission to use...\n\n---\n\nThe MIT License (MIT) (for the icons listed above)\n\nCopyright (c) 2013-present Cole Bemis";
    expect(titledLicences(lucide)).toEqual(["ISC", "MIT"]);
    expect(titledLicences("Copyright 2021 TypeFox GmbH\n\nPermission is hereby granted")).toEqual([]);
  });

  it.each([
    ["This Font Software is licensed under the SIL Open Font License, Version 1.1.\nThis license available with a FAQ at:", "OFL-1.1"],
    ["Licensed under the Apache License, Version 2.0", "Apache-2.0"],
    ["All rights reserved.", undefined],
  ])("a font's statement: %s", (statement, id) => {
    expect(statedLicence(statement)).toBe(id);
  });
});
