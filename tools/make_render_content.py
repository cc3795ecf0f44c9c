#!/usr/bin/env python3
"""Generates the render showcase's pictures and low-poly model (no downloaded assets).

Writes, relative to the repository root:
  content/pictures/blood_splash.png   a red splash with soft, ragged edges (sprites)
  content/pictures/ring.png           a white ring (radial fills of the interface)
  content/pictures/disc.png           a white disc with a brighter rim (on-screen touch controls)
  content/pictures/dot.png            a white disc with a soft edge (page dots, icons)
  content/pictures/road_stripes.png   asphalt with a dashed centre line (textured meshes)
  content/assets/render/TrafficCone.json   a cone model with vertex colours

Deterministic: the same files every run. Python 3 standard library only.
--content-dir DIR writes them into DIR (as DIR/pictures/..., DIR/assets/...) instead.
"""
import argparse
import json
import math
import os
import random
import struct
import zlib

# The content folder written into.
CONTENT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content"))


def write_png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a) in 0..255, y from the top."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # no filter
        for x in range(width):
            rows.extend(bytes(pixel(x, y)))

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    data += chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def clamp(v, lo=0.0, hi=1.0):
    return max(lo, min(hi, v))


def blood_splash():
    rng = random.Random(7)
    size = 128
    blobs = [(64, 64, 30)]
    for _ in range(14):
        a = rng.uniform(0, 2 * math.pi)
        d = rng.uniform(22, 52)
        blobs.append((64 + math.cos(a) * d, 64 + math.sin(a) * d, rng.uniform(3, 10)))

    def pixel(x, y):
        cover = 0.0
        for bx, by, r in blobs:
            d = math.hypot(x + 0.5 - bx, y + 0.5 - by)
            cover = max(cover, clamp((r - d) / 2.5 + 0.5))
        shade = 0.55 + 0.45 * clamp(1 - math.hypot(x - 58, y - 58) / 60)
        return (int(150 * shade), int(8 * shade), int(12 * shade), int(255 * cover))

    write_png(os.path.join(CONTENT, "pictures/blood_splash.png"), size, size, pixel)


def ring():
    size = 128

    def pixel(x, y):
        d = math.hypot(x + 0.5 - size / 2, y + 0.5 - size / 2)
        cover = clamp((62 - d) / 1.5) * clamp((d - 44) / 1.5)
        return (255, 255, 255, int(255 * cover))

    write_png(os.path.join(CONTENT, "pictures/ring.png"), size, size, pixel)


def disc():
    size = 128

    def pixel(x, y):
        d = math.hypot(x + 0.5 - size / 2, y + 0.5 - size / 2)
        cover = clamp((62 - d) / 1.5)
        rim = clamp((d - 54) / 2.0)
        return (255, 255, 255, int(255 * cover * (0.55 + 0.45 * rim)))

    write_png(os.path.join(CONTENT, "pictures/disc.png"), size, size, pixel)


def dot():
    size = 64

    def pixel(x, y):
        d = math.hypot(x + 0.5 - size / 2, y + 0.5 - size / 2)
        return (255, 255, 255, int(255 * clamp((30 - d) / 1.5)))

    write_png(os.path.join(CONTENT, "pictures/dot.png"), size, size, pixel)


def road_stripes():
    rng = random.Random(11)
    noise = [[rng.randint(-10, 10) for _ in range(64)] for _ in range(64)]

    def pixel(x, y):
        g = 70 + noise[y][x]
        if 31 <= x <= 33 and (y // 16) % 2 == 0:
            return (230, 215, 120, 255)
        return (g, g, g + 4, 255)

    write_png(os.path.join(CONTENT, "pictures/road_stripes.png"), 64, 64, pixel)


def traffic_cone():
    """A cone on a square base: flat-shaded faces (each triangle has its own corners)."""
    segments = 10
    positions, colors, indices = [], [], []
    orange, white, dark = [1.0, 0.42, 0.05, 1.0], [0.95, 0.95, 0.95, 1.0], [0.15, 0.15, 0.15, 1.0]

    def tri(a, b, c, color):
        base = len(positions)
        for p in (a, b, c):
            positions.append([round(v, 4) for v in p])
            colors.append(color)
        indices.extend([base, base + 1, base + 2])

    def ring_point(radius, y, i):
        t = 2 * math.pi * i / segments
        return (radius * math.sin(t), y, radius * math.cos(t))

    levels = [(0.10, 0.26), (0.30, 0.21), (0.50, 0.155), (0.80, 0.06)]
    colors_by_band = [orange, white, orange]
    for k in range(len(levels) - 1):
        (y0, r0), (y1, r1) = levels[k], levels[k + 1]
        for i in range(segments):
            a, b = ring_point(r0, y0, i), ring_point(r0, y0, i + 1)
            c, d = ring_point(r1, y1, i), ring_point(r1, y1, i + 1)
            # Clockwise seen from outside: (b - a) x (c - a) points outwards.
            tri(a, b, c, colors_by_band[k])
            tri(b, d, c, colors_by_band[k])
    top = (0.0, 0.86, 0.0)
    y_top, r_top = levels[-1]
    for i in range(segments):
        tri(ring_point(r_top, y_top, i), ring_point(r_top, y_top, i + 1), top, orange)
    # Square base plate, 0.6 wide and 0.1 high.
    h, y0, y1 = 0.3, 0.0, 0.1
    corners = [(-h, h), (h, h), (h, -h), (-h, -h)]
    for i in range(4):
        (x0, z0), (x1, z1) = corners[i], corners[(i + 1) % 4]
        tri((x0, y0, z0), (x1, y0, z1), (x0, y1, z0), dark)
        tri((x1, y0, z1), (x1, y1, z1), (x0, y1, z0), dark)
    tri((-h, y1, -h), (-h, y1, h), (h, y1, h), dark)
    tri((-h, y1, -h), (h, y1, h), (h, y1, -h), dark)
    asset = {"class": "Mesh", "positions": positions, "colors": colors, "indices": indices}
    path = os.path.join(CONTENT, "assets/render/TrafficCone.json")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write("{\n")
        f.write('  "class": "Mesh",\n')
        for key in ("positions", "colors"):
            f.write(f'  "{key}": [\n')
            f.write(",\n".join("    " + json.dumps(v) for v in asset[key]))
            f.write("\n  ],\n")
        f.write('  "indices": ' + json.dumps(indices) + "\n}\n")


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--content-dir", default=CONTENT,
                        help="content folder to write into (default: the repository's content/)")
    CONTENT = parser.parse_args().content_dir
    blood_splash()
    ring()
    disc()
    dot()
    road_stripes()
    traffic_cone()
