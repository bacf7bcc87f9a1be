"""Seeds for the fuzzers of formats that have no test pictures in the
repository, written at configure time: write_seeds.py KIND FOLDER."""
import struct
import sys
import zlib


def animator_picture():
    """A 16 x 8 Autodesk Animator picture: header, 64-level palette, pixels."""
    w, h = 16, 8
    header = struct.pack('<HHHHHBBI', 0x9119, w, h, 0, 0, 8, 0, w * h) + bytes(16)
    palette = bytes((3 * i + c) % 64 for i in range(256) for c in range(3))
    pixels = bytes((x * y) & 255 for y in range(h) for x in range(w))
    return header + palette + pixels


def halo_palette():
    """A Dr. Halo palette of 200 colours in 512-byte blocks."""
    colours = 200
    out = bytearray(b'AH' + struct.pack('<hhBBHHhhhh', 0xE3, 0, 0x0A, 0, 0, 0, colours - 1, 255, 255, 255))
    out += b'Dr. Halo' + bytes(12)
    for i in range(colours):
        if len(out) % 512 + 6 > 512:  # a triple never straddles two blocks
            out += bytes(512 - len(out) % 512)
        out += struct.pack('<hhh', i, 255 - i, (7 * i) % 256)
    return bytes(out)


def pattern(w, h, c=0):
    """Samples of channel c of a w x h picture: a run, then changing values."""
    return [[(y * 20 + c * 60) % 256 if x < w // 2 else (x * 7 + y * 3 + c * 50) % 256 for x in range(w)]
            for y in range(h)]


def runs(line, repeat, literal, longest):
    """A line as runs of three or more alike values and literals of the rest;
    repeat(n, value) and literal(values) give the bytes of each."""
    out, x = b'', 0
    while x < len(line):
        n = 1
        while x + n < len(line) and n < longest and line[x + n] == line[x]:
            n += 1
        if n >= 3:
            out += repeat(n, line[x])
            x += n
            continue
        start = x
        while x < len(line) and x - start < longest and line[x:x + 3] != [line[x]] * 3:
            x += 1
        out += literal(line[start:x])
    return out


def halo_picture():
    """A 40 x 8 Dr. Halo picture: lines of runs and literals, each ended by a
    zero code."""
    w, h = 40, 8
    out = struct.pack('<HHH', w, h, 0)
    for line in pattern(w, h):
        codes = runs(line, lambda n, v: bytes((0x80 | n, v)), lambda vs: bytes([len(vs)] + vs), 127) + b'\0'
        out += struct.pack('<H', len(codes)) + codes
    return out


def rla_picture():
    """A 40 x 8 Wavefront RLA picture of the later revision: red, green, blue
    and a matte channel of 8 bits, scan lines from the bottom up."""
    w, h, channels = 40, 8, 4
    window = struct.pack('>hhhh', 0, w - 1, 0, h - 1)
    header = window + window + struct.pack('>hhhhhH', 1, 0, 3, 1, 0, 0xFFFE)
    header = header.ljust(658, b'\0') + struct.pack('>h', 8)
    header = header.ljust(740, b'\0')
    planes = [pattern(w, h, c) for c in range(channels)]
    lines = []
    for y in reversed(range(h)):
        line = b''
        for c in range(channels):
            data = runs(planes[c][y], lambda n, v: bytes((n - 1, v)), lambda vs: bytes([256 - len(vs)] + vs), 128)
            line += struct.pack('>H', len(data)) + data
        lines.append(line)
    offsets, at = b'', len(header) + 4 * h
    for line in lines:
        offsets += struct.pack('>I', at)
        at += len(line)
    return header + offsets + b''.join(lines)


def psp_picture(major, compression):
    """A 16 x 8 Paint Shop Pro picture of format `major` (3: Paint Shop Pro 5,
    whose block headers carry the first chunk's length) with one 24-bit raster
    layer, its channels raw (0), run-length encoded (1) or deflated (2)."""
    w, h = 16, 8

    def block(block_id, info, rest=b''):
        if major == 3:
            lengths = struct.pack('<II', len(info), len(info) + len(rest))
        else:
            lengths = struct.pack('<II', 4 + len(info) + len(rest), 4 + len(info))
        return b'~BK\0' + struct.pack('<H', block_id) + lengths + info + rest

    def pack(samples):
        if compression == 2:
            return zlib.compress(samples)
        if compression == 1:
            return runs(list(samples), lambda n, v: bytes((128 + n, v)), lambda vs: bytes([len(vs)] + vs), 127)
        return samples

    header = b'Paint Shop Pro Image File\n\x1a'.ljust(32, b'\0') + struct.pack('<HH', major, 0)
    attributes = struct.pack('<ii8sBHHHIBIIH', w, h, bytes(8), 1, compression, 24, 1, 1 << 24, 0, 0, 0, 1)
    if major > 3:
        attributes += struct.pack('<I', 0)
    channels = b''
    for c in range(3):
        samples = bytes(v for line in pattern(w, h, c) for v in line)
        data = pack(samples)
        channels += block(5, struct.pack('<IIHH', len(data), len(samples), 0, c + 1), data)
    name = bytes(256) if major == 3 else struct.pack('<H', 4) + b'Layr'
    layer = name + bytes((0 if major == 3 else 1,)) + struct.pack('<8i', 0, 0, w, h, 0, 0, w, h)
    layer += bytes((255, 0, 1, 0, 0)) + bytes(32) + bytes(3) + struct.pack('<H', 5) + bytes(40)
    counts = struct.pack('<HH', 1, 3)
    if major == 3:
        layers = block(4, layer + counts, channels)
    else:
        layers = block(4, layer, struct.pack('<I', 4 + len(counts)) + counts + channels)
    return header + block(0, attributes) + block(3, b'', layers)


SEEDS = {
    'animator': {'seed.cel': animator_picture},
    'halo-palette': {'seed.pal': halo_palette},
    'cut': {'seed.cut': halo_picture},
    'rla': {'seed.rla': rla_picture},
    'psp': {'seed-v3-rle.psp': lambda: psp_picture(3, 1), 'seed-v5-deflate.psp': lambda: psp_picture(5, 2)},
}

kind, folder = sys.argv[1], sys.argv[2]
for name, make in SEEDS[kind].items():
    with open(folder + '/' + name, 'wb') as f:
        f.write(make())
