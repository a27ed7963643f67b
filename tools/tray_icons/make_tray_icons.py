#!/usr/bin/env python3
"""Draws the five tray icons (64 x 64, anti-aliased) into assets/images/: a quill inside a ring."""
import math
import struct
import sys
import zlib

SIZE = 64
SAMPLES = 4


def coverage(x, y):
    """(ring, quill) coverage of the pixel at x, y, by supersampling."""
    ring = quill = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            px = (x + (sx + 0.5) / SAMPLES) / SIZE * 2 - 1
            py = (y + (sy + 0.5) / SAMPLES) / SIZE * 2 - 1
            r = math.hypot(px, py)
            if 0.80 <= r <= 0.96:
                ring += 1
                continue
            # The quill: a leaf along the diagonal from lower left to upper right, with a nib at the lower end.
            u = (px - py) / math.sqrt(2)   # along the diagonal (up and right)
            v = (px + py) / math.sqrt(2)   # across it
            if -0.62 <= u <= 0.62:
                t = (u + 0.62) / 1.24
                half = 0.24 * math.sin(math.pi * t) ** 0.8
                if abs(v - 0.06 * math.sin(math.pi * t)) <= half and not (abs(v) < 0.025 and t > 0.15):
                    quill += 1
    n = SAMPLES * SAMPLES
    return ring / n, quill / n


def png(pixels):
    raw = b"".join(b"\x00" + bytes(row) for row in pixels)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def draw(path, ring_colour, quill_colour):
    cover = [[coverage(x, y) for x in range(SIZE)] for y in range(SIZE)]
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            ring, quill = cover[y][x]
            if quill >= ring:
                colour, alpha = quill_colour, quill
            else:
                colour, alpha = ring_colour, ring
            row += [colour[0], colour[1], colour[2], round(alpha * colour[3])]
        rows.append(row)
    with open(path, "wb") as out:
        out.write(png(rows))


def main(folder):
    white = (255, 255, 255, 255)
    dark = (32, 33, 36, 255)
    green = (51, 199, 89, 255)
    grey = (138, 138, 138, 255)
    draw(f"{folder}/tray_icon.png", white, white)
    draw(f"{folder}/tray_icon_dark.png", dark, dark)
    draw(f"{folder}/tray_icon_connected.png", green, white)
    draw(f"{folder}/tray_icon_connected_dark.png", green, dark)
    draw(f"{folder}/tray_icon_disconnected.png", grey, grey)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "assets/images")
