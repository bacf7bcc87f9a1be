"""speed: resize (Lanczos-3), rotate and sharpen on pictures of random
pixels, each operation timed inside a running process: Tessellite by its
benchmarks, libvips and Pillow by one call a round, ImageMagick as its
command less the one that only reads the picture. Last, Tessellite's
operations against a plain memcpy of the same pixels."""
import os

from . import table
from .table import Column
from .tools import imagemagick, libvips, pillow, tessellite

PEERS = (libvips, pillow, imagemagick)
RESIZES = [(3840, 2160, 1920, 1080), (1280, 720, 329, 185), (640, 480, 1920, 1440)]
BENCHMARKS = "BM_(ResizeLanczos|RotateRight|RotateLeft|Sharpen|Smooth|Memcpy|CopyToNewBuffer)/"
AGAINST_MEMCPY = ["BM_RotateRight/1", "BM_RotateLeft/1", "BM_Sharpen/1", "BM_Smooth", "BM_CopyToNewBuffer"]
COLUMNS = [Column("CPU ms", "cpu"), Column("wall ms", "wall"), Column("ratio", "ratio", "x{:.2f}")]


def pictures(work, width, height):
    """Random pixels as each tool takes them: {tool: its picture}."""
    pixels = os.urandom(width * height * 3)
    ppm = os.path.join(work, f"{width}x{height}.ppm")
    with open(ppm, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height) + pixels)
    return {tool: tool.picture(pixels, width, height, ppm) for tool in PEERS}


def run(comparison, work):
    tessellite.build("tsl_bench")
    libvips.start("compare-speed")
    rounds = comparison.rounds
    bench = tessellite.Benchmarks(rounds, BENCHMARKS, 0.5, work)
    cases = [(f"resize {w}x{h} -> {nw}x{nh} (Lanczos-3)", f"BM_ResizeLanczos/{w}/{h}/{nw}/{nh}", pictures(work, w, h),
              ("resize", nw, nh)) for w, h, nw, nh in RESIZES]
    picture = pictures(work, 3840, 2160)
    cases += [("rotate right 3840x2160", "BM_RotateRight", picture, ("rotate_right",)),
              ("sharpen 3840x2160", "BM_Sharpen", picture, ("sharpen",))]
    tables = [(title, [bench.row(benchmark, ours=True)] +
               [tool.operation_row(rounds, f"{title}: {tool.NAME}", picture[tool], *operation) for tool in PEERS])
              for title, benchmark, picture, operation in cases]

    comparison.run("CPU ms and wall ms of one run")
    print("ratio = their CPU time / Tessellite's")
    for title, pending in tables:
        rows = [make() for make in pending]
        for row in table.others(rows):
            row.figures["ratio"] = row["cpu"] / table.ours(rows)["cpu"]
        table.print_table(title, COLUMNS, rows, table.summary(rows, [("fastest", "cpu", "time", 2)]))

    memcpy = bench["BM_Memcpy"][0]
    rows = [table.Row(name[3:], {"cpu": bench[name][0], "ratio": bench[name][0] / memcpy}) for name in AGAINST_MEMCPY]
    table.print_table(f"plain memcpy of the 3840x2160 pixels: {memcpy:.1f} ms CPU", [
        Column("CPU ms", "cpu"), Column("memcpy", "ratio", "x{:.2f}")], rows)
    comparison.end()
