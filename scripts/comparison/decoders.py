"""decoders: a dropped file's load as the user pays it, every load in a
process of its own that has loaded nothing before, so its memory is fresh and
page faults count. Each process sets its library up first and times the load
alone (Tessellite: tsl_load_once; libvips and Pillow: load_once.py), with
library symbols bound at start (LD_BIND_NOW), as the statically linked
Windows program has them.

The files, made with ImageMagick: a 3840x2160 photo-like picture as JPEG at
quality 80, PNG, TIFF with LZW and the horizontal predictor, lossy WebP at
quality 80, AVIF at quality 80 (ImageMagick's through libheif and aom), and a
1920x1080 GIF of it in 256 colours."""
import os

from . import table
from .table import Column
from .tools import imagemagick, libvips, pillow, tessellite

FILES = [("jpg", ["-quality", "80"]), ("png", []), ("tif", ["-compress", "LZW", "-define", "tiff:predictor=2"]),
         ("gif", ["-resize", "1920x1080", "-colors", "256"]), ("webp", ["-quality", "80"]),
         ("avif", ["-quality", "80"])]
COLUMNS = [Column("CPU ms", "cpu"), Column("page faults", "faults", "{:.0f}")]


def make_files(work):
    photo = os.path.join(work, "photo")
    imagemagick.photo(photo + ".ppm", 3840, 2160)
    for ext, args in FILES:
        imagemagick.convert(photo + ".ppm", *args, f"{photo}.{ext}")
    os.remove(photo + ".ppm")
    return [f"{photo}.{ext}" for ext, _ in FILES]


def run(comparison, work):
    tessellite.build("tsl_load_once")
    rounds = comparison.rounds
    env = {**os.environ, "LD_BIND_NOW": "1"}
    tables = []
    for path in make_files(work):
        ext = path.rsplit(".", 1)[1]
        tables.append((ext, path, [tessellite.load_row(rounds, f"{ext} {tessellite.NAME}", path, env),
                                   libvips.load_row(rounds, f"{ext} {libvips.NAME}", path, env),
                                   *pillow.load_rows(rounds, f"{ext} {pillow.NAME}", path, env),
                                   imagemagick.load_row(rounds, f"{ext} {imagemagick.NAME}", path, work)]))

    comparison.run("CPU ms of one load in a fresh process (minor page faults)")
    slower = []
    for ext, path, pending in tables:
        rows = [make() for make in pending]
        mine, fastest = table.ours(rows), table.best(table.others(rows), "cpu")
        ratio = mine["cpu"] / fastest["cpu"]
        mine.note = f"x{ratio:.2f} of the fastest; {mine.note}"
        if ratio > 1:
            slower.append(f"{ext} (x{ratio:.2f})")
        title = f"{ext.upper()} {imagemagick.size(path)} ({os.path.getsize(path) // 1024} KB)"
        table.print_table(title, COLUMNS, rows)
    print("\nTessellite's load is " + ("slower than the fastest of libvips and Pillow for: " + ", ".join(slower)
                                        if slower else "at least as fast as libvips and Pillow on every file"))
    comparison.end()
