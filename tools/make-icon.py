#!/usr/bin/env python3
"""Draws the program's icon and writes the window icon and packaging icons.

    tools/make-icon.py [OUT_DIR]     (default: desktop-icons/ of the checkout)

The picture: a square with rounded, transparent corners, a blue background
from mid blue at the top to dark navy at the bottom, and in its middle a
computer monitor with a white to light-grey frame, a dark navy screen with
light-green hills, and a light-blue stand and foot, each surface a smooth
gradient. Edges are anti-aliased by sampling each pixel on a grid. Writes
32x32.png, 128x128.png, 128x128@2x.png, icon.png (512), icon.ico (16, 32,
48, 256) and window_icon.cpp, the 32 x 32 RGBA bytes as constant data.
Plain Python: PNG through zlib, no imaging library.
"""
import math
import os
import struct
import sys
import zlib


def lerp(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


def in_rounded_rect(x, y, x0, y0, x1, y1, r):
    if x < x0 or x > x1 or y < y0 or y > y1:
        return False
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def shade(corners, x, y, x0, y0, x1, y1):
    """Bilinear blend of a box's corner colours (top left, top right, bottom
    left, bottom right), so every surface is a smooth two-way gradient."""
    u = min(max((x - x0) / (x1 - x0), 0.0), 1.0)
    v = min(max((y - y0) / (y1 - y0), 0.0), 1.0)
    top_left, top_right, bottom_left, bottom_right = corners
    return lerp(lerp(top_left, top_right, u), lerp(bottom_left, bottom_right, u), v)


# Mid blue at the top to dark navy at the bottom, a little darker to the right.
BACKGROUND = ((70, 142, 242), (54, 119, 230), (18, 36, 92), (12, 25, 74))
FRAME = ((255, 255, 255), (244, 246, 250), (214, 220, 230), (200, 207, 219))
SCREEN = ((34, 62, 132), (26, 49, 115), (16, 32, 86), (11, 25, 72))
HILL_FAR = ((150, 232, 170), (132, 221, 158), (92, 186, 128), (79, 170, 117))
HILL_NEAR = ((186, 250, 196), (170, 244, 184), (130, 214, 150), (114, 203, 142))
STAND = ((178, 220, 252), (161, 208, 251), (128, 178, 236), (114, 162, 226))


def colour_at(x, y):
    """RGBA (0-255 floats) of the topmost shape at unit coordinates x, y."""
    if not in_rounded_rect(x, y, 0.0, 0.0, 1.0, 1.0, 0.19):
        return (0.0, 0.0, 0.0, 0.0)
    colour = shade(BACKGROUND, x, y, 0.0, 0.0, 1.0, 1.0)
    # Stand and foot, under the frame.
    if 0.45 <= x <= 0.55 and 0.64 <= y <= 0.77:
        colour = shade(STAND, x, y, 0.45, 0.64, 0.55, 0.77)
    if in_rounded_rect(x, y, 0.32, 0.755, 0.68, 0.815, 0.028):
        colour = shade(STAND, x, y, 0.32, 0.755, 0.68, 0.815)
    if in_rounded_rect(x, y, 0.15, 0.19, 0.85, 0.67, 0.06):
        colour = shade(FRAME, x, y, 0.15, 0.19, 0.85, 0.67)
    if in_rounded_rect(x, y, 0.21, 0.25, 0.79, 0.61, 0.025):
        colour = shade(SCREEN, x, y, 0.21, 0.25, 0.79, 0.61)
        far = 0.61 - 0.17 * math.exp(-(((x - 0.63) / 0.15) ** 2))
        near = 0.61 - 0.13 * math.exp(-(((x - 0.36) / 0.16) ** 2))
        if y >= far:
            colour = shade(HILL_FAR, x, y, 0.21, 0.44, 0.79, 0.61)
        if y >= near:
            colour = shade(HILL_NEAR, x, y, 0.21, 0.48, 0.79, 0.61)
    return (colour[0], colour[1], colour[2], 255.0)


def render(size):
    """Rows of RGBA bytes, anti-aliased by averaging an n x n grid per pixel."""
    n = 8 if size <= 48 else 4 if size <= 128 else 3 if size <= 256 else 2
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            r = g = b = a = 0.0
            for sy in range(n):
                for sx in range(n):
                    cr, cg, cb, ca = colour_at((px + (sx + 0.5) / n) / size,
                                               (py + (sy + 0.5) / n) / size)
                    # Premultiplied, so transparent samples add no colour.
                    r += cr * ca
                    g += cg * ca
                    b += cb * ca
                    a += ca
            if a == 0:
                row += bytes(4)
            else:
                row += bytes((round(r / a), round(g / a), round(b / a), round(a / (n * n))))
        rows.append(bytes(row))
    return rows


def png(rows, size):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def ico(images):
    """An ICO file whose entries are PNG images, as every current system reads."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    directory = b""
    data = b""
    for size, image in images:
        side = 0 if size >= 256 else size
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), offset + len(data))
        data += image
    return header + directory + data


def cpp_source(rgba):
    lines = ["// Written by tools/make-icon.py: the 32 x 32 window icon, RGBA, rows from",
             "// top to bottom. Do not edit; run the script again.",
             "#include <cstdint>",
             "#include <span>",
             "",
             "namespace velko::embedded {",
             "namespace {",
             "constexpr std::uint8_t kWindowIcon[%d] = {" % len(rgba)]
    for i in range(0, len(rgba), 16):
        lines.append("    " + " ".join("0x%02x," % v for v in rgba[i:i + 16]))
    lines += ["};",
              "}  // namespace",
              "std::span<const std::uint8_t> window_icon_rgba() noexcept { return kWindowIcon; }",
              "}  // namespace velko::embedded",
              ""]
    return "\n".join(lines)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "desktop-icons")
    os.makedirs(out, exist_ok=True)
    cache = {}

    def image(size):
        if size not in cache:
            cache[size] = render(size)
        return cache[size]

    def write(name, data, mode="wb"):
        with open(os.path.join(out, name), mode) as f:
            f.write(data)

    write("32x32.png", png(image(32), 32))
    write("128x128.png", png(image(128), 128))
    write("128x128@2x.png", png(image(256), 256))
    write("icon.png", png(image(512), 512))
    write("icon.ico", ico([(s, png(image(s), s)) for s in (16, 32, 48, 256)]))
    write("window_icon.cpp", cpp_source(b"".join(image(32))), "w")


if __name__ == "__main__":
    main()
