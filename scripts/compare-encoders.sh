#!/usr/bin/env bash
# Sets Tessellite's PNG, JPEG and GIF writers beside libvips, ImageMagick and
# Pillow on the benchmark's two 1920x1080 pictures (screenshot-like and
# photo-like), at the same settings: PNG at zlib level 8, JPEG at quality 80
# with 4:2:0 sampling, GIF with 256 colours and Floyd-Steinberg dithering.
# Prints CPU times (one thread, best of a few runs), file sizes, and for GIF
# the mean absolute error per channel against the original.
#
#   scripts/compare-encoders.sh [RUNS]      (default 5)
#
# libvips writes PNG twice: with its default rows (unfiltered) and with all
# filters as the others use them. JPEG everywhere with the standard Huffman
# tables (ImageMagick would otherwise optimise them). Tessellite's JPEG is
# also timed with libjpeg-turbo's SIMD code switched off (JSIMD_FORCENONE).
#
# Tessellite's times are in-process encoder times from tsl_bench; libvips and
# Pillow are timed in-process from Python; ImageMagick as a command, less the
# time of a command that only reads its memory-mapped cache file. Needs the
# packages of scripts/install-packages.sh.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/compare-common.sh"
tsl_compare_start "${1:-5}" tsl_bench tslt

TSL_BENCH_PICTURES=$WORK "$ROOT/build/bench/bench/tsl_bench" \
  --benchmark_filter='BM_(EncodePng|EncodeJpeg|EncodeGif|GifQuantiseAndDither)/' \
  --benchmark_repetitions="$RUNS" --benchmark_min_time=0.2 \
  --benchmark_format=json --benchmark_out="$WORK/tessellite.json" --benchmark_out_format=json >/dev/null
# The same JPEG writer with libjpeg-turbo's SIMD code switched off, to show
# that the library in use has it.
JSIMD_FORCENONE=1 "$ROOT/build/bench/bench/tsl_bench" --benchmark_filter='BM_EncodeJpeg/' \
  --benchmark_repetitions="$RUNS" --benchmark_min_time=0.2 \
  --benchmark_format=json --benchmark_out="$WORK/tessellite-nosimd.json" --benchmark_out_format=json >/dev/null
for picture in screenshot photo; do
  for ext in png jpg gif; do
    "$ROOT/build/bench/tslt" convert "$WORK/$picture.bmp" "$WORK/$picture-tessellite.$ext"
  done
done

tsl_compare_python <<'PY'
import io, os, re, subprocess, sys

from PIL import Image

from compare_common import GObject, Vips, best_iterations, best_of as timed, command_time, start_vips, vips_operation

work, runs = sys.argv[1], int(sys.argv[2])

# Tessellite: the best repetition of each benchmark, with the file size it counted.
def best_runs(file):
    return {name: (b["cpu_time"], int(b.get("file_bytes", 0)))
            for name, b in best_iterations(os.path.join(work, file)).items()}

ours, ours_without_simd = best_runs("tessellite.json"), best_runs("tessellite-nosimd.json")

def best_of(fn):
    return timed(fn, runs)[0]

start_vips("compare-encoders")

# A saver run as an operation of its own; metadata stripped, as Tessellite
# writes none.
def vips_save(image, saver, **args):
    out = {}
    def run():
        properties = {"in": image, "strip": True, **{key.replace("_", "-"): value for key, value in args.items()}}
        op = vips_operation(saver, **properties)
        out["bytes"] = GObject.Object.get_property(op, "buffer").get()
        Vips.Object.unref_outputs(op)
    return best_of(run), len(out["bytes"]), out["bytes"]

def pillow_save(picture, fmt, prepare=None, **args):
    out = {}
    def run():
        buffer = io.BytesIO()
        (prepare(picture) if prepare else picture).save(buffer, fmt, **args)
        out["bytes"] = buffer.getvalue()
    return best_of(run), len(out["bytes"]), out["bytes"]

def magick(cache, args, target):
    def cpu_of(arguments, out):
        return command_time(["convert", cache, "-limit", "thread", "1", *arguments, out], runs)[0]
    base = cpu_of([], "null:")
    cpu = max(cpu_of(args, target) - base, 0.0)
    return cpu, os.path.getsize(target) if os.path.exists(target) else 0

def mean_error(original, path):
    result = subprocess.run(["compare", "-metric", "MAE", original, path, "null:"],
                            capture_output=True, text=True)
    return float(re.search(r"\(([0-9.eE+-]+)\)", result.stderr).group(1)) * 255

def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
    return path

print(f"CPU ms for one 1920x1080 picture on one thread, best of {runs}; sizes in bytes")
for index, name in enumerate(["screenshot", "photo"]):
    bmp = os.path.join(work, name + ".bmp")
    picture = Image.open(bmp).convert("RGB")
    ppm = os.path.join(work, name + ".ppm")
    picture.save(ppm)
    cache = os.path.join(work, name + ".mpc")
    subprocess.run(["convert", ppm, cache], check=True)
    image = Vips.Image.new_from_memory_copy(picture.tobytes(), picture.width, picture.height, 3,
                                            Vips.BandFormat.UCHAR)
    print(f"\n=== {name} ===")

    png = {"Tessellite": ours[f"BM_EncodePng/{index}"],
           "libvips (unfiltered)": vips_save(image, "pngsave_buffer", compression=8)[:2],
           "libvips (all filters)": vips_save(image, "pngsave_buffer", compression=8, filter=0xF8)[:2],
           "Pillow": pillow_save(picture, "PNG", compress_level=8)[:2],
           "ImageMagick": magick(cache, ["-quality", "85"], os.path.join(work, name + "-magick.png"))}
    jpeg = {"Tessellite": ours[f"BM_EncodeJpeg/{index}"],
            "libvips": vips_save(image, "jpegsave_buffer", Q=80, subsample_mode=Vips.ForeignSubsample.ON)[:2],
            "Pillow": pillow_save(picture, "JPEG", quality=80, subsampling=2)[:2],
            "ImageMagick": magick(cache, ["-quality", "80", "-sampling-factor", "2x2,1x1,1x1",
                                                  "-define", "jpeg:optimize-coding=false"],
                                  os.path.join(work, name + "-magick.jpg")),
            "Tessellite, SIMD off": ours_without_simd[f"BM_EncodeJpeg/{index}"]}
    for title, table in [("PNG, zlib level 8", png), ("JPEG, quality 80, 4:2:0", jpeg)]:
        print(f"\n{title}")
        for lib, (cpu, size) in table.items():
            print(f"  {lib:22} {cpu:8.1f} ms  {size:9d} bytes")
        mine = table["Tessellite"]
        # Unfiltered PNG rows are a different kind of file: summed up apart.
        groups = [("", lambda k: "unfiltered" not in k)]
        if any("unfiltered" in k for k in table):
            groups.append((" counting unfiltered", lambda k: True))
        for label, keep in groups:
            others = {k: v for k, v in table.items() if not k.startswith("Tessellite") and keep(k)}
            fastest = min(others, key=lambda k: others[k][0])
            smallest = min(others, key=lambda k: others[k][1])
            print(f"  fastest other{label}: {fastest} (Tessellite's time x{mine[0] / others[fastest][0]:.2f} of it); "
                  f"smallest other{label}: {smallest} (Tessellite's size x{mine[1] / others[smallest][1]:.3f} of it)")

    # GIF: the colour reduction alone (ImageMagick writes nothing), then the
    # whole file with its error.
    fs = ["-dither", "FloydSteinberg", "-colors", "256"]
    magick_reduce = magick(cache, fs, "null:")[0]
    magick_gif = magick(cache, fs, os.path.join(work, name + "-magick.gif"))
    vips_gif = vips_save(image, "gifsave_buffer", dither=1.0)
    pillow_gif = pillow_save(picture, "GIF", prepare=lambda p: p.quantize(256, dither=Image.Dither.FLOYDSTEINBERG))
    print("\nGIF, 256 colours, Floyd-Steinberg: reduction alone / whole file, size, mean error per channel")
    rows = [("Tessellite", ours[f"BM_GifQuantiseAndDither/{index}"][0], ours[f"BM_EncodeGif/{index}"],
             os.path.join(work, name + "-tessellite.gif")),
            ("ImageMagick", magick_reduce, magick_gif, os.path.join(work, name + "-magick.gif")),
            ("libvips", None, vips_gif[:2], write(os.path.join(work, name + "-vips.gif"), vips_gif[2])),
            ("Pillow", None, pillow_gif[:2], write(os.path.join(work, name + "-pillow.gif"), pillow_gif[2]))]
    for lib, reduce_ms, (cpu, size), path in rows:
        reduce_text = f"{reduce_ms:8.1f}" if reduce_ms is not None else "       -"
        print(f"  {lib:12} {reduce_text} / {cpu:8.1f} ms  {size:9d} bytes  error {mean_error(ppm, path):6.2f}")
PY
