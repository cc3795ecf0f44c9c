#!/usr/bin/env python3
"""Tiles screenshots into one contact sheet: each picture cropped to a region, shrunk by a
whole factor (box filter) and placed in a grid, left to right. Reads and writes 8-bit RGB or
RGBA PNGs without libraries beyond the standard ones.

    tools/contact_sheet.py OUT.png IN.png... [--crop X,Y,W,H] [--shrink 2] [--columns 3]
"""

import argparse
import struct
import sys
import zlib


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path}: not a PNG")
    pos, idat, width, height, channels = 8, [], 0, 0, 0
    while pos < len(data):
        (n,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            width, height, depth, color, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or color not in (2, 6) or interlace:
                sys.exit(f"{path}: only 8-bit RGB or RGBA without interlacing is read")
            channels = 3 if color == 2 else 4
        elif kind == b"IDAT":
            idat.append(body)
        pos += 12 + n
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        c = channels
        if kind == 1:
            for i in range(c, stride):
                line[i] = (line[i] + line[i - c]) & 255
        elif kind == 2:
            line = bytearray((a + b) & 255 for a, b in zip(line, prev))
        elif kind == 3:
            for i in range(stride):
                left = line[i - c] if i >= c else 0
                line[i] = (line[i] + ((left + prev[i]) >> 1)) & 255
        elif kind == 4:
            for i in range(stride):
                a = line[i - c] if i >= c else 0
                b = prev[i]
                cc = prev[i - c] if i >= c else 0
                p = a + b - cc
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - cc)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else cc)
                line[i] = (line[i] + pred) & 255
        rows.append(line)
        prev = line
    return width, height, channels, rows


def shrink(width, height, channels, rows, crop, factor):
    x0, y0, w, h = crop
    out_w, out_h = w // factor, h // factor
    out = []
    for oy in range(out_h):
        line = bytearray(out_w * 3)
        src = rows[y0 + oy * factor:y0 + (oy + 1) * factor]
        for ox in range(out_w):
            for k in range(3):
                total = 0
                for r in src:
                    base = (x0 + ox * factor) * channels + k
                    total += sum(r[base + j * channels] for j in range(factor))
                line[ox * 3 + k] = total // (factor * factor)
        out.append(line)
    return out_w, out_h, out


def write_png(path, width, height, rows):
    raw = b"".join(b"\x00" + bytes(r) for r in rows)

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8,
                                                                   2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("out")
    ap.add_argument("inputs", nargs="+")
    ap.add_argument("--crop", default="", help="X,Y,W,H of each picture (default: all of it)")
    ap.add_argument("--shrink", type=int, default=2)
    ap.add_argument("--columns", type=int, default=3)
    ap.add_argument("--gap", type=int, default=4)
    a = ap.parse_args()
    tiles = []
    for path in a.inputs:
        w, h, c, rows = read_png(path)
        crop = tuple(int(v) for v in a.crop.split(",")) if a.crop else (0, 0, w, h)
        if crop[0] + crop[2] > w or crop[1] + crop[3] > h:
            sys.exit(f"{path}: the crop {a.crop} falls outside its {w}x{h}")
        tiles.append(shrink(w, h, c, rows, crop, max(1, a.shrink)))
    tw, th = tiles[0][0], tiles[0][1]
    cols = min(a.columns, len(tiles))
    lines = (len(tiles) + cols - 1) // cols
    width, height = cols * tw + (cols + 1) * a.gap, lines * th + (lines + 1) * a.gap
    sheet = [bytearray(b"\x20" * (width * 3)) for _ in range(height)]
    for n, (w, h, rows) in enumerate(tiles):
        x = a.gap + (n % cols) * (tw + a.gap)
        y = a.gap + (n // cols) * (th + a.gap)
        for r in range(min(h, th)):
            sheet[y + r][x * 3:(x + min(w, tw)) * 3] = rows[r][:min(w, tw) * 3]
    write_png(a.out, width, height, sheet)


if __name__ == "__main__":
    main()
