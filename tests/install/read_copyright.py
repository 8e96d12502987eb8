"""Reads a file with Debian's own parser (python3-debian, which Debian's Python has) and prints it
as JSON, for the tests, which may run on another Python. Any warning of the parser is an error.

  read_copyright.py copyright FILE    a machine-readable copyright file, strictly: its Files
                                      paragraphs, each {files, copyright, license, text, comment}
  read_copyright.py paragraphs FILE   a file of control paragraphs: each a map of its fields, a
                                      continued value's lines without their leading space and
                                      " ." as a blank line
"""

import json
import sys
import warnings

warnings.simplefilter("error")

from debian.copyright import Copyright  # noqa: E402
from debian.deb822 import Deb822  # noqa: E402

kind, path = sys.argv[1:]
with open(path, encoding="utf-8") as f:
    if kind == "copyright":
        c = Copyright(f, strict=True)
        out = {
            "format": c.header.format,
            "files": [{
                "files": list(p.files),
                "copyright": [line.strip() for line in (p.copyright or "").splitlines() if line.strip()],
                "license": p.license.synopsis,
                "text": p.license.text,
                "comment": p.comment or "",
            } for p in c.all_files_paragraphs()],
        }
    else:
        def value(text):
            first, *rest = text.split("\n")
            return "\n".join([first.strip()] + ["" if line.strip() == "." else line[1:] for line in rest])
        out = [{name: value(text) for name, text in p.items()} for p in Deb822.iter_paragraphs(f)]
print(json.dumps(out))
