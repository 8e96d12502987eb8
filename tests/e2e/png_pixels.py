"""Reads an 8-bit RGBA PNG (the kind the screen capture writes) into rows of pixels, stdlib only."""

import struct
import zlib


def read_rgba_png(data, wanted=None):
    """(width, height, rows): rows[y] is a bytes object of width * 4 RGBA values.

    With `wanted` (a set of row numbers) and only the None and Sub filters in the image (what
    the capture writes), only those rows are decoded, the others are None: rows then do not
    depend on each other, and decoding a whole screen in Python would take many seconds."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, width, height = 8, [], 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if (depth, colour) != (8, 6):
                raise ValueError(f"not 8-bit RGBA: depth {depth}, colour type {colour}")
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
    raw = zlib.decompress(b"".join(idat))
    stride, bpp, rows, prev = width * 4, 4, [], bytearray(width * 4)
    independent = all(raw[y * (stride + 1)] in (0, 1) for y in range(height))
    for y in range(height):
        start = y * (stride + 1)
        if wanted is not None and independent and y not in wanted:
            rows.append(None)
            continue
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + ((a + b) >> 1)) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(bytes(line))
        prev = line
    return width, height, rows
