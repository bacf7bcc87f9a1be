"""encoders: PNG, JPEG and GIF save, each timed inside a running process,
with the sizes of the files and, for GIF, their mean error.

The pictures are the benchmark's (bench/encoders_bench.cpp): a
screenshot-like and a photo-like one at 1920x1080, and the screenshot at
3840x2160 for PNG. Settings: PNG at zlib level 8, JPEG at quality 80 with
4:2:0 sampling and the standard Huffman tables, GIF with 256 colours and
Floyd-Steinberg dithering. Tessellite's JPEG is also timed with
libjpeg-turbo's SIMD code switched off (JSIMD_FORCENONE), to show that the
library in use has it."""
import os

from . import table
from .table import Column
from .tools import imagemagick, libvips, pillow, tessellite

PICTURES = ["screenshot", "photo", "screenshot-4k"]  # JPEG and GIF on the first two
PNG_LEVEL, JPEG_QUALITY = 8, 80
SIZES = [Column("CPU ms", "cpu"), Column("wall ms", "wall"), Column("bytes", "bytes", "{:d}")]
FASTEST_AND_SMALLEST = [("fastest", "cpu", "time", 2), ("smallest", "bytes", "size", 3)]
GIF_COLUMNS = [Column("reduction CPU ms", "reduce"), Column("CPU ms", "cpu"), Column("wall ms", "wall"),
               Column("bytes", "bytes", "{:d}"), Column("mean error", "error", "{:.2f}")]


def run(comparison, work):
    tessellite.build("tsl_bench", "tslt")
    libvips.start("compare-encoders")
    rounds = comparison.rounds
    bench = tessellite.Benchmarks(rounds, "BM_(EncodePng|EncodeJpeg|EncodeGif|GifQuantiseAndDither)/", 0.2, work)
    simd_off = tessellite.Benchmarks(rounds, "BM_EncodeJpeg/", 0.2, work, {"JSIMD_FORCENONE": "1"}, " SIMD off")
    tessellite.write_bench_pictures(work)

    pictures = []
    for index, name in enumerate(PICTURES):
        # Each tool's picture, from the BMP file through a PPM one.
        rgb = pillow.open_rgb(os.path.join(work, name + ".bmp"))
        ppm = os.path.join(work, name + ".ppm")
        rgb.save(ppm)
        picture = {tool: tool.picture(rgb.tobytes(), rgb.width, rgb.height, ppm)
                   for tool in (libvips, pillow, imagemagick)}

        def out(tool, ext):
            return os.path.join(work, f"{name}-{tool.NAME}.{ext}")

        def key(tool, ext):
            return f"{name} {ext} {tool.NAME}"

        tables = [(f"PNG, zlib level {PNG_LEVEL}", SIZES, FASTEST_AND_SMALLEST, [
            bench.row(f"BM_EncodePng/{index}", ours=True),
            *libvips.png_rows(rounds, key(libvips, "png"), picture[libvips], out(libvips, "png"), PNG_LEVEL),
            pillow.png_row(rounds, key(pillow, "png"), picture[pillow], out(pillow, "png"), PNG_LEVEL),
            imagemagick.png_row(rounds, key(imagemagick, "png"), picture[imagemagick], out(imagemagick, "png"),
                                PNG_LEVEL)])]
        if index < 2:
            tables.append((f"JPEG, quality {JPEG_QUALITY}, 4:2:0", SIZES, FASTEST_AND_SMALLEST, [
                bench.row(f"BM_EncodeJpeg/{index}", ours=True),
                libvips.jpeg_row(rounds, key(libvips, "jpg"), picture[libvips], out(libvips, "jpg"), JPEG_QUALITY),
                pillow.jpeg_row(rounds, key(pillow, "jpg"), picture[pillow], out(pillow, "jpg"), JPEG_QUALITY),
                imagemagick.jpeg_row(rounds, key(imagemagick, "jpg"), picture[imagemagick], out(imagemagick, "jpg"),
                                     JPEG_QUALITY),
                simd_off.row(f"BM_EncodeJpeg/{index}", f"{tessellite.NAME}, SIMD off", peer=False)]))
            mine = out(tessellite, "gif")
            tessellite.convert(os.path.join(work, name + ".bmp"), mine)
            tables.append(("GIF, 256 colours, Floyd-Steinberg", GIF_COLUMNS, FASTEST_AND_SMALLEST[:1], [
                bench.row(f"BM_EncodeGif/{index}", also={"reduce": f"BM_GifQuantiseAndDither/{index}"}, ours=True,
                          file=mine),
                imagemagick.gif_row(rounds, key(imagemagick, "gif"), picture[imagemagick], out(imagemagick, "gif")),
                libvips.gif_row(rounds, key(libvips, "gif"), picture[libvips], out(libvips, "gif")),
                *pillow.gif_rows(rounds, key(pillow, "gif"), picture[pillow], out(pillow, "gif"))]))
        pictures.append((name, ppm, rgb.size, tables))

    comparison.run("CPU ms for one picture on one thread (wall ms); sizes in bytes; GIF's colour reduction alone"
                   " and the mean error per channel")
    for name, ppm, (width, height), tables in pictures:
        print(f"\n=== {name} {width}x{height} ===")
        for title, columns, best, pending in tables:
            rows = [make() for make in pending]
            if any(c.key == "error" for c in columns):
                for row in rows:
                    row.figures["error"] = imagemagick.mean_error(ppm, row.file)
            table.print_table(title, columns, rows, table.summary(rows, best))
    comparison.end()
