#!/usr/bin/python3
"""Writes a picture (binary PPM) of the whole screen whose every pixel tells
where it lies: red = x mod 256, green = y mod 256,
blue = x div 256 + 16 * (y div 256).

    screen_pattern.py WIDTH HEIGHT OUT.ppm
"""
import sys


def main():
    if len(sys.argv) != 4 or not (sys.argv[1].isdigit() and sys.argv[2].isdigit()):
        sys.exit(__doc__)
    w, h, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    with open(out, "wb") as f:
        f.write(b"P6 %d %d 255\n" % (w, h))
        reds = bytes(x & 255 for x in range(w))
        for y in range(h):
            row = bytearray(3 * w)
            row[0::3] = reds
            row[1::3] = bytes([y & 255]) * w
            row[2::3] = bytes((x >> 8) | ((y >> 8) << 4) for x in range(w))
            f.write(row)


if __name__ == "__main__":
    main()
