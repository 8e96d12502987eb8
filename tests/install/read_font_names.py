"""Prints the name records of font files (TrueType, OpenType, WOFF, WOFF2) as JSON, read with
fontTools (python3-fonttools, with python3-brotli for WOFF2), which Debian's Python has: for each
file, {"copyright": ..., "license": ...} from name IDs 0 and 13, null where a font has none.

  read_font_names.py FILE...
"""

import json
import sys

from fontTools.ttLib import TTFont

out = {}
for path in sys.argv[1:]:
    names = TTFont(path)["name"]
    record = lambda name_id: (lambda r: r.toUnicode() if r else None)(names.getName(name_id, 3, 1, 0x409) or names.getName(name_id, 1, 0, 0))
    out[path] = {"copyright": record(0), "license": record(13)}
print(json.dumps(out))
