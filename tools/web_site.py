#!/usr/bin/env python3
"""The page's files for installing it and for playing offline, made at build time.

Usage:
  web_site.py icons DIR                 icon-192.png and icon-512.png in DIR
  web_site.py worker OUT TEMPLATE DIR FILE...
                                        the service worker OUT from TEMPLATE: the files (names
                                        relative to DIR) to keep for offline use, and the build's
                                        version, a digest of their bytes, which names its cache
"""
import hashlib
import json
import struct
import sys
import zlib

BACKGROUND = (0x1B, 0x1D, 0x22)
WHITE = (0xF6, 0xF4, 0xEF)
BLACK = (0x10, 0x11, 0x14)
ACCENT = (0x8C, 0xC4, 0xFF)


def icon(size):
    """Rows of RGB pixels: eight keys of a keyboard on a dark ground, an accent bar above them,
    all within the middle 80 % so that a round mask keeps them."""
    pixels = [[BACKGROUND] * size for _ in range(size)]

    def fill(x0, y0, x1, y1, colour):
        for y in range(max(0, round(y0)), min(size, round(y1))):
            row = pixels[y]
            for x in range(max(0, round(x0)), min(size, round(x1))):
                row[x] = colour

    left, right = size * 0.18, size * 0.82
    top, bottom = size * 0.36, size * 0.76
    keys = 7
    width = (right - left) / keys
    gap = max(1, size / 128)
    for k in range(keys):
        fill(left + k * width + gap / 2, top, left + (k + 1) * width - gap / 2, bottom, WHITE)
    for k in (1, 2, 4, 5, 6):  # the black keys after C D, F G A: between the white ones
        centre = left + k * width
        fill(centre - width * 0.3, top, centre + width * 0.3, top + (bottom - top) * 0.6, BLACK)
    fill(left, size * 0.24, right, size * 0.29, ACCENT)
    return pixels


def png(pixels):
    height, width = len(pixels), len(pixels[0])
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main(argv):
    if len(argv) == 2 and argv[1] in ("-h", "--help"):
        sys.stdout.write(__doc__)
        return 0
    if len(argv) == 3 and argv[1] == "icons":
        for size in (192, 512):
            with open(f"{argv[2]}/icon-{size}.png", "wb") as f:
                f.write(png(icon(size)))
        return 0
    if len(argv) >= 6 and argv[1] == "worker":
        out, template, folder, files = argv[2], argv[3], argv[4], argv[5:]
        digest = hashlib.sha256()
        for name in files:
            digest.update(name.encode() + b"\0")
            with open(f"{folder}/{name}", "rb") as f:
                digest.update(f.read())
        with open(template, encoding="utf-8") as f:
            text = f.read()
        text = text.replace("@VERSION@", digest.hexdigest()[:16]).replace("@FILES@", json.dumps(["./"] + files))
        with open(out, "w", encoding="utf-8") as f:
            f.write(text)
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
