#!/usr/bin/env bash
# Times Tessellite's PNG, JPEG, TIFF and GIF readers beside libvips,
# ImageMagick and Pillow on the same files (1920x1080 and 3840x2160, written
# by the benchmark itself), every library on one thread, and prints the ratios.
# Times are CPU times, the best of a few runs: Tessellite's decoder alone and
# its whole load into the 24-bit bitmap; libvips and Pillow decoding into
# memory in process; ImageMagick's command less the same command on a
# one-pixel file of the format (its start-up).
#
#   scripts/compare-decoders.sh [RUNS]      (default 5)
#
# Builds the bench tree (build/bench) first. Needs the packages of
# scripts/install-packages.sh: libvips through its GObject bindings
# (gir1.2-vips-8.0, python3-gi), imagemagick, python3-pil.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/compare-common.sh"
tsl_compare_start "${1:-5}" tsl_bench

TSL_BENCH_SAMPLES=$WORK "$ROOT/build/bench/bench/tsl_bench" --benchmark_filter='BM_(Decode|Load)/' \
  --benchmark_repetitions="$RUNS" --benchmark_min_time=0.5 \
  --benchmark_format=json --benchmark_out="$WORK/tessellite.json" --benchmark_out_format=json >/dev/null

tsl_compare_python <<'PY'
import os, sys

from PIL import Image

from compare_common import GObject, best_iterations, best_of as timed, command_time, start_vips, vips_operation

work, runs = sys.argv[1], int(sys.argv[2])
formats = ["png", "jpg", "tif", "gif"]  # the benchmark's format numbers 0 to 3

ours = {name: b["cpu_time"] for name, b in best_iterations(os.path.join(work, "tessellite.json")).items()}

def best_of(fn):
    return timed(fn, runs)[0]

start_vips("compare-decoders")

# The format's loader run as an operation.
LOADERS = {"png": "pngload", "jpg": "jpegload", "tif": "tiffload", "gif": "gifload"}

def vips(path, ext):
    return best_of(lambda: GObject.Object.get_property(vips_operation(LOADERS[ext], filename=path), "out")
                   .write_to_memory())

def pillow(path):
    def run():
        with Image.open(path) as im:
            im.load()
    return best_of(run)

def magick_cpu(path):
    return command_time(["convert", path, "-limit", "thread", "1", "null:"], runs)[0]

def magick(path, ext):
    tiny = os.path.join(work, "tiny." + ext)
    if not os.path.exists(tiny):
        Image.new("RGB", (1, 1)).save(tiny)
    return max(magick_cpu(path) - magick_cpu(tiny), 0.0)

print(f"CPU ms, best of {runs}, one thread; ratio = their time / Tessellite's decoder")
slower = []
for number, ext in enumerate(formats):
    for w, h in [(1920, 1080), (3840, 2160)]:
        path = os.path.join(work, f"{w}x{h}.{ext}")
        decode, load = ours[f"BM_Decode/{number}/{w}/{h}"], ours[f"BM_Load/{number}/{w}/{h}"]
        others = {"libvips": vips(path, ext), "ImageMagick": magick(path, ext), "Pillow": pillow(path)}
        print(f"\n{ext.upper()} {w}x{h} ({os.path.getsize(path) // 1024} KB)")
        print(f"  {'Tessellite':12} {decode:8.1f}   (whole load into the 24-bit bitmap: {load:.1f})")
        for lib, ms in others.items():
            print(f"  {lib:12} {ms:8.1f}   x{ms / decode:.2f}")
            if ms < decode:
                slower.append(f"{ext} {w}x{h} against {lib}")
print("\nTessellite's decoder is " + ("slower: " + ", ".join(slower) if slower else "no slower than any of them"))
PY
