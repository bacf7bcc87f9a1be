#!/usr/bin/env bash
# Times Tessellite's resize (Lanczos-3), rotate and sharpen beside libvips,
# ImageMagick and Pillow in one run, every library on one thread, and prints
# the ratios. Times are CPU times of the whole process on one thread, the best
# of a few runs; wall times are printed too, and Tessellite's wall time with
# its second thread.
#
#   scripts/compare-speed.sh [RUNS]      (default 5)
#
# Builds the bench tree (build/bench) first. Needs the packages of
# scripts/install-packages.sh: libvips through its GObject bindings
# (gir1.2-vips-8.0, python3-gi), imagemagick, python3-pil.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/compare-common.sh"
tsl_compare_start "${1:-5}" tsl_bench

"$ROOT/build/bench/bench/tsl_bench" \
  --benchmark_filter='BM_(ResizeLanczos|RotateRight|RotateLeft|Sharpen|Smooth|Memcpy|CopyToNewBuffer)/' \
  --benchmark_repetitions="$RUNS" --benchmark_min_time=0.5 \
  --benchmark_format=json --benchmark_out="$WORK/tessellite.json" --benchmark_out_format=json >/dev/null

tsl_compare_python <<'PY'
import os, subprocess, sys

from PIL import Image, ImageFilter

from compare_common import GObject, Vips, best_iterations, best_of as timed, command_time, start_vips, vips_operation

work, runs = sys.argv[1], int(sys.argv[2])

# Tessellite: the best repetition of each benchmark.
ours = {name: (b["cpu_time"], b["real_time"])
        for name, b in best_iterations(os.path.join(work, "tessellite.json")).items()}

def best_of(fn):
    return timed(fn, runs)

# libvips, one thread, no operation cache, pixels made in memory.
start_vips("compare-speed")

def vips(name, **args):
    return best_of(lambda: GObject.Object.get_property(vips_operation(name, **args), "out").write_to_memory())

# ImageMagick: the command's CPU time less that of a command that only reads
# the memory-mapped cache file.
def magick(path, *ops):
    def cpu_of(args):
        return command_time(["convert", path, "-limit", "thread", "1", *args, "null:"], runs)
    base, op = cpu_of([]), cpu_of(list(ops))
    return max(op[0] - base[0], 0.0), max(op[1] - base[1], 0.0)

def picture(w, h):
    pixels = os.urandom(w * h * 3)
    path = os.path.join(work, f"{w}x{h}.ppm")
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h) + pixels)
    cache = os.path.join(work, f"{w}x{h}.mpc")
    subprocess.run(["convert", path, cache], check=True)
    return (Vips.Image.new_from_memory_copy(pixels, w, h, 3, Vips.BandFormat.UCHAR),
            Image.frombytes("RGB", (w, h), pixels), cache)

rows = []
for (w, h, nw, nh) in [(3840, 2160, 1920, 1080), (1280, 720, 329, 185), (640, 480, 1920, 1440)]:
    v, p, m = picture(w, h)
    rows.append((f"resize {w}x{h} -> {nw}x{nh} (Lanczos-3)", ours[f"BM_ResizeLanczos/{w}/{h}/{nw}/{nh}/1"], ours[f"BM_ResizeLanczos/{w}/{h}/{nw}/{nh}/2"],
                 {"libvips": vips("resize", **{"in": v, "scale": nw / w, "vscale": nh / h, "kernel": Vips.Kernel.LANCZOS3}),
                  "ImageMagick": magick(m, "-filter", "Lanczos", "-resize", f"{nw}x{nh}!"),
                  "Pillow": best_of(lambda: p.resize((nw, nh), Image.LANCZOS))}))
v, p, m = picture(3840, 2160)
rows.append(("rotate right 3840x2160", ours["BM_RotateRight/1"], ours["BM_RotateRight/2"],
             {"libvips": vips("rot", **{"in": v, "angle": Vips.Angle.D90}),
              "ImageMagick": magick(m, "-rotate", "90"),
              "Pillow": best_of(lambda: p.transpose(Image.ROTATE_270))}))
rows.append(("sharpen 3840x2160", ours["BM_Sharpen/1"], ours["BM_Sharpen/2"],
             {"libvips": vips("sharpen", **{"in": v}),
              "ImageMagick": magick(m, "-sharpen", "0x1"),
              "Pillow": best_of(lambda: p.filter(ImageFilter.SHARPEN))}))

print(f"CPU ms (wall ms), best of {runs}; ratio = their CPU time / Tessellite's")
for name, (cpu, real), (_, real2), others in rows:
    print(f"\n{name}\n  {'Tessellite':12} {cpu:9.1f} ({real:.1f}; two threads: {real2:.1f})")
    for lib, (c, r) in others.items():
        print(f"  {lib:12} {c:9.1f} ({r:.1f})   x{c / cpu:.2f}")
    fastest = min(others, key=lambda k: others[k][0])
    print(f"  fastest other: {fastest}, Tessellite {'faster' if cpu < others[fastest][0] else 'SLOWER'} by x{others[fastest][0] / cpu:.2f}")

memcpy = ours["BM_Memcpy"][0]
print(f"\nplain memcpy of the 3840x2160 pixels: {memcpy:.1f} ms CPU")
for name in ["BM_RotateRight/1", "BM_RotateLeft/1", "BM_Sharpen/1", "BM_Smooth", "BM_CopyToNewBuffer"]:
    print(f"  {name[3:]:18} {ours[name][0]:7.1f} ms CPU = x{ours[name][0] / memcpy:.2f} memcpy")
PY
