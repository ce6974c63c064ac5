#!/usr/bin/env python3
"""Draws the launcher's icon and writes it as a Windows .ico file.

The icon is a round shield in deep blue with a gold rim and a gold "V" blade
across it, at 16, 32, 48 and 64 pixels, each as an 8-bit palette image and as
a 32-bit image with alpha. Usage: make_icon.py OUTPUT.ico
"""
import math
import struct
import sys

SIZES = (16, 32, 48, 64)


def clamp(value):
    return max(0, min(255, int(round(value))))


def shade(size, x, y):
    """Colour (r, g, b, a) of pixel x, y (top row 0) of the icon at one size."""
    # Sample four points per pixel so the small sizes keep smooth edges.
    total = [0.0, 0.0, 0.0, 0.0]
    for sx, sy in ((0.25, 0.25), (0.75, 0.25), (0.25, 0.75), (0.75, 0.75)):
        u = (x + sx) / size * 2.0 - 1.0  # -1 .. 1, left to right
        v = (y + sy) / size * 2.0 - 1.0  # -1 .. 1, top to bottom
        r = math.hypot(u, v)
        if r > 0.97:
            continue
        if r > 0.80:
            # Gold rim, lit from the top left.
            light = 0.75 + 0.25 * (-(u + v) / 1.414)
            colour = (230 * light, 180 * light, 60 * light)
        else:
            # Deep blue field, brighter towards the top.
            glow = 1.0 - 0.35 * (v + 1.0)
            colour = (25 * glow, 45 * glow, 110 + 50 * glow)
            # The "V" blade: two strokes meeting at the bottom.
            for side in (-1.0, 1.0):
                # Line from (side*0.5, -0.55) to (0, 0.55).
                ax, ay, bx, by = side * 0.5, -0.55, 0.0, 0.55
                t = max(0.0, min(1.0, ((u - ax) * (bx - ax) + (v - ay) * (by - ay)) /
                                 ((bx - ax) ** 2 + (by - ay) ** 2)))
                d = math.hypot(u - (ax + t * (bx - ax)), v - (ay + t * (by - ay)))
                if d < 0.13:
                    edge = 1.0 if d < 0.09 else 0.8
                    colour = (250 * edge, 215 * edge, 90 * edge)
        for i in range(3):
            total[i] += colour[i]
        total[3] += 255.0
    if total[3] == 0:
        return (0, 0, 0, 0)
    covered = total[3] / 255.0
    return (clamp(total[0] / covered), clamp(total[1] / covered), clamp(total[2] / covered),
            clamp(total[3] / 4.0))


def palette():
    """A 6x6x6 colour cube followed by 40 greys: 256 entries."""
    entries = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
    entries += [(clamp(i * 255 / 39),) * 3 for i in range(40)]
    return entries


def nearest(entries, colour):
    return min(range(len(entries)),
               key=lambda i: sum((entries[i][c] - colour[c]) ** 2 for c in range(3)))


def row_bytes(bits_per_row):
    return ((bits_per_row + 31) // 32) * 4


def and_mask(size, pixels):
    # 1 marks a transparent pixel; rows bottom-up and padded to 4 bytes.
    out = bytearray()
    for y in reversed(range(size)):
        row = bytearray(row_bytes(size))
        for x in range(size):
            if pixels[y][x][3] < 128:
                row[x // 8] |= 0x80 >> (x % 8)
        out += row
    return bytes(out)


def image(size, bits, entries, cache):
    pixels = [[shade(size, x, y) for x in range(size)] for y in range(size)]
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, bits, 0, 0, 0, 0, 0, 0)
    body = bytearray()
    if bits == 8:
        for r, g, b in entries:
            body += bytes((b, g, r, 0))
        for y in reversed(range(size)):
            row = bytearray(row_bytes(size * 8))
            for x in range(size):
                p = pixels[y][x]
                key = p[:3] if p[3] >= 128 else (0, 0, 0)
                if key not in cache:
                    cache[key] = nearest(entries, key)
                row[x] = cache[key]
            body += row
    else:
        for y in reversed(range(size)):
            for x in range(size):
                r, g, b, a = pixels[y][x]
                body += bytes((b, g, r, a))
    return header + bytes(body) + and_mask(size, pixels)


def main():
    entries = palette()
    cache = {}
    images = []
    for size in SIZES:
        for bits in (8, 32):
            images.append((size, bits, image(size, bits, entries, cache)))
    out = bytearray(struct.pack('<HHH', 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, bits, data in images:
        out += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, bits, len(data), offset)
        offset += len(data)
    for _, _, data in images:
        out += data
    with open(sys.argv[1], 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main()
