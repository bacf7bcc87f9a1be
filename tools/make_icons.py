#!/usr/bin/env python3
"""Draws the program's icons from simple shapes and writes them as .ico files.

usage: make_icons.py OUTPUT_DIR

app.ico: a shaded sphere, cone and cube.
timer_on.ico: a green triangle pointing right (the grab timer runs).
timer_off.ico: a painted canvas with two brushes (the grab timer stands still).
"""
import math
import struct
import sys

# (size, bits per pixel) of each image in an icon.
APP_FORMATS = tuple((size, 32) for size in (16, 24, 32, 48, 64))
TIMER_FORMATS = ((16, 4), (16, 8)) + tuple((size, 32) for size in (128, 96, 72, 64, 48, 32, 24, 16))
SUPERSAMPLE = 4
# The 16 colours of the VGA palette, as (r, g, b).
VGA = ((0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
       (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255),
       (0, 255, 255), (255, 255, 255))


def lerp(a, b, t):
    return a + (b - a) * t


def shade(colour, light):
    return tuple(max(0, min(255, int(round(c * light)))) for c in colour)


def inside_polygon(x, y, points):
    result = False
    j = len(points) - 1
    for i, (xi, yi) in enumerate(points):
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            result = not result
        j = i
    return result


def cube(x, y):
    """An upright cube seen from above-left, lower left of the picture."""
    top = [(0.06, 0.46), (0.27, 0.36), (0.50, 0.46), (0.29, 0.56)]
    left = [(0.06, 0.46), (0.29, 0.56), (0.29, 0.92), (0.06, 0.80)]
    right = [(0.29, 0.56), (0.50, 0.46), (0.50, 0.80), (0.29, 0.92)]
    blue = (60, 110, 230)
    if inside_polygon(x, y, top):
        return shade(blue, 1.15)
    if inside_polygon(x, y, left):
        return shade(blue, 0.85)
    if inside_polygon(x, y, right):
        return shade(blue, 0.55)
    return None


def cone(x, y):
    """A cone standing at the back right."""
    apex = (0.74, 0.06)
    cx, cy, rx, ry = 0.74, 0.58, 0.22, 0.07
    yellow = (240, 190, 40)
    in_base = ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0
    in_side = False
    if apex[1] <= y <= cy:
        t = (y - apex[1]) / (cy - apex[1])
        half = rx * t
        in_side = abs(x - cx) <= half
    if in_side or in_base:
        light = lerp(1.2, 0.55, (x - (cx - rx)) / (2 * rx))
        return shade(yellow, light)
    return None


def sphere(x, y):
    """A lit sphere in front, lower right."""
    cx, cy, r = 0.66, 0.70, 0.27
    dx, dy = (x - cx) / r, (y - cy) / r
    d2 = dx * dx + dy * dy
    if d2 > 1.0:
        return None
    dz = math.sqrt(1.0 - d2)
    lx, ly, lz = -0.5, -0.6, 0.62
    diffuse = max(0.0, dx * lx + dy * ly + dz * lz)
    red = (220, 40, 40)
    colour = shade(red, 0.35 + 0.85 * diffuse)
    highlight = max(0.0, diffuse) ** 24
    return tuple(int(min(255, c + (255 - c) * highlight)) for c in colour)


def segment_distance(x, y, a, b):
    """Distance from (x, y) to the segment a-b, and where along it (0 to 1) the nearest point lies."""
    dx, dy = b[0] - a[0], b[1] - a[1]
    t = max(0.0, min(1.0, ((x - a[0]) * dx + (y - a[1]) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - a[0] - t * dx, y - a[1] - t * dy), t


def play_pixel(x, y):
    """A green triangle pointing right, lit from above, with a darker rim."""
    corners = [(0.20, 0.10), (0.90, 0.50), (0.20, 0.90)]
    if not inside_polygon(x, y, corners):
        return None
    rim = min(segment_distance(x, y, corners[i], corners[(i + 1) % 3])[0] for i in range(3))
    green = (40, 190, 60)
    if rim < 0.06:
        return shade(green, 0.55)
    return shade(green, lerp(1.3, 0.8, (y - 0.1) / 0.8))


def brush(x, y, tip, end, bristle):
    """A paint brush lying from its tip to the end of its handle."""
    d, t = segment_distance(x, y, tip, end)
    if t < 0.22:  # bristles, tapering to the tip
        if d <= 0.03 + 0.05 * t / 0.22:
            return bristle
    elif t < 0.36:  # metal ferrule
        if d <= 0.08:
            return shade((200, 200, 210), lerp(1.2, 0.8, (t - 0.22) / 0.14))
    elif d <= 0.065:  # wooden handle
        return shade((150, 80, 30), 1.0 if d < 0.03 else 0.7)
    return None


def canvas(x, y):
    """A framed canvas with blobs of paint on it, at the upper left."""
    left, top, right, bottom = 0.04, 0.06, 0.74, 0.70
    if not (left <= x <= right and top <= y <= bottom):
        return None
    if x < left + 0.05 or x > right - 0.05 or y < top + 0.05 or y > bottom - 0.05:
        return (120, 75, 35)  # wooden frame
    if math.hypot(x - 0.22, y - 0.25) < 0.10:
        return (220, 40, 40)
    if math.hypot(x - 0.47, y - 0.24) < 0.09:
        return (40, 90, 220)
    if abs(y - (0.48 + 0.05 * math.sin(x * 18))) < 0.04:
        return (240, 200, 30)
    return (250, 246, 232)


def paint_pixel(x, y):
    for colour in (brush(x, y, (0.44, 0.50), (0.96, 0.96), (220, 40, 40)),
                   brush(x, y, (0.74, 0.38), (0.84, 0.98), (40, 90, 220)),
                   canvas(x, y)):  # front to back
        if colour is not None:
            return colour
    return None


def app_pixel(x, y):
    for shape in (sphere, cube, cone):  # front to back
        colour = shape(x, y)
        if colour is not None:
            return colour
    return None


def render(pixel, size):
    """Rows top-down of (b, g, r, a), antialiased by supersampling."""
    rows = []
    n = SUPERSAMPLE
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0]
            hits = 0
            for sy in range(n):
                for sx in range(n):
                    colour = pixel((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size)
                    if colour is not None:
                        hits += 1
                        for c in range(3):
                            acc[c] += colour[c]
            if hits:
                r, g, b = (acc[c] // hits for c in range(3))
                row.append((b, g, r, 255 * hits // (n * n)))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def nearest(palette, colour):
    return min(range(len(palette)), key=lambda i: sum((palette[i][c] - colour[c]) ** 2 for c in range(3)))


def palette_for(rows, bits):
    """VGA colours for 4 bits; for 8 bits black and the picture's own colours
    (a 16 x 16 picture has at most 256), else the nearest of a 6 x 6 x 6 cube."""
    if bits == 4:
        return list(VGA)
    colours = [(0, 0, 0)]
    for row in rows:
        for b, g, r, a in row:
            if a >= 128 and (r, g, b) not in colours:
                colours.append((r, g, b))
    if len(colours) <= 256:
        return colours
    return [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]


def row_bytes(values, bits):
    """Packs a row of values of the given width in bits, padded to 4 bytes."""
    out = bytearray()
    if bits == 32:
        for p in values:
            out += bytes(p)
    else:
        per_byte = 8 // bits
        for i in range(0, len(values), per_byte):
            byte = 0
            for j, v in enumerate(values[i:i + per_byte]):
                byte |= v << (8 - bits * (j + 1))
            out.append(byte)
    return bytes(out + bytearray(-len(out) % 4))


def ico_image(rows, bits):
    """An icon image: its header, palette, colour rows bottom-up and AND mask.
    Palette images are opaque where the picture covers at least half a pixel."""
    size = len(rows)
    palette = palette_for(rows, bits) if bits < 32 else []
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, 0, 0, 0, len(palette), 0)
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    threshold = 1 if bits == 32 else 128
    pixels = bytearray()
    mask = bytearray()
    for row in reversed(rows):
        if bits == 32:
            pixels += row_bytes(row, 32)
        else:
            pixels += row_bytes([nearest(palette, (r, g, b)) if a >= threshold else 0 for b, g, r, a in row], bits)
        mask += row_bytes([0 if p[3] >= threshold else 1 for p in row], 1)
    return header + colours + bytes(pixels) + bytes(mask)


def write_ico(path, pixel, formats):
    rendered = {}
    images = []
    for size, bits in formats:
        if size not in rendered:
            rendered[size] = render(pixel, size)
        images.append((size, bits, ico_image(rendered[size], bits)))
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, bits, data in images:
        colours = 16 if bits == 4 else 0
        out += struct.pack("<BBBBHHII", size % 256, size % 256, colours, 0, 1, bits, len(data), offset)
        offset += len(data)
    for _, _, data in images:
        out += data
    with open(path, "wb") as f:
        f.write(out)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    write_ico(sys.argv[1] + "/app.ico", app_pixel, APP_FORMATS)
    write_ico(sys.argv[1] + "/timer_on.ico", play_pixel, TIMER_FORMATS)
    write_ico(sys.argv[1] + "/timer_off.ico", paint_pixel, TIMER_FORMATS)


if __name__ == "__main__":
    main()
