#!/usr/bin/env python3
"""Draws the programs' icon, packaging/timeprovider.ico: a clock face at 16, 32 and
48 pixels, 32-bit with alpha. The icon is kept in the repository for every build (an
MSVC build on Windows needs no Python); scripts/check.sh checks that it is this
script's.
    make-icon.py OUT.ico"""
import math
import struct
import sys


def pixel(size, x, y):
    """The colour (B, G, R, A) of one pixel, from the centre out; y counts downwards."""
    c = (size - 1) / 2
    dx, dy = x - c, c - y
    r = math.hypot(dx, dy) / (size / 2)
    if r > 1.0:
        return (0, 0, 0, 0)
    if r > 0.82:
        return (0x6b, 0x3d, 0x1f, 255)  # the rim, dark blue
    angle = math.atan2(dx, dy)  # 0 at twelve o'clock, clockwise
    for hand_angle, length, width in ((0.0, 0.62, 0.09), (math.pi / 2 * 1.25, 0.45, 0.11)):
        along = math.cos(angle - hand_angle) * r
        across = abs(math.sin(angle - hand_angle) * r)
        if 0 <= along <= length and across <= width / 2 or r < 0.1:
            return (0x20, 0x20, 0x20, 255)
    return (0xfa, 0xf4, 0xee, 255)  # the face


def image(size):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = b"".join(bytes(v for x in range(size) for v in pixel(size, x, y))
                    for y in reversed(range(size)))  # bottom-up
    mask_row = ((size + 31) // 32) * 4
    return header + rows + bytes(mask_row * size)  # alpha decides; the mask is empty


def main():
    sizes = (16, 32, 48)
    images = [image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for size, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(sys.argv[1], "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main()
