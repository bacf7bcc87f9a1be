#!/usr/bin/env bash
# Times the load of a dropped file in Tessellite beside libvips and Pillow
# reading the same file, as a user pays it: every load in a process of its
# own that has loaded nothing before, so its memory is fresh (page faults
# count), one thread each. Each process sets its library up first and times
# the load alone, in CPU time (user and system): process start, imports and
# library set-up are left out alike for every tool, and every process binds
# its library symbols at start (LD_BIND_NOW), as the statically linked Windows
# program has them. Best of RUNS processes per tool and file.
#
# Files, made here with ImageMagick: a 3840x2160 photo-like picture (plasma
# fractal with grain) as JPEG at quality 80, PNG and TIFF with LZW and the
# horizontal predictor, lossy WebP at quality 80, AVIF (aom through libheif,
# quality 80), and a 1920x1080 GIF of it in 256 colours. Pillow reads no AVIF.
# Tessellite: tsl_load_once (the whole load into the 24-bit image, and the
# decoder alone with --decode-only); libvips and Pillow: scripts/load_once.py;
# ImageMagick: its command less the same command on a one-pixel file.
#
#   scripts/compare-decoders.sh [RUNS]      (default 5)
#
# Builds the bench tree (build/bench) first. Needs the packages of
# scripts/install-packages.sh: libvips through its GObject bindings
# (gir1.2-vips-8.0, python3-gi), imagemagick, python3-pil.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/compare-common.sh"
tsl_compare_start "${1:-5}" tsl_load_once

convert -seed 7 -size 3840x2160 plasma:fractal -blur 0x2 -attenuate 0.3 +noise Gaussian -depth 8 "$WORK/photo.ppm"
convert "$WORK/photo.ppm" -quality 80 "$WORK/photo.jpg"
convert "$WORK/photo.ppm" "$WORK/photo.png"
convert "$WORK/photo.ppm" -compress LZW -define tiff:predictor=2 "$WORK/photo.tif"
convert "$WORK/photo.ppm" -resize 1920x1080 -colors 256 "$WORK/photo.gif"
convert "$WORK/photo.ppm" -quality 80 "$WORK/photo.webp"
convert "$WORK/photo.ppm" -quality 80 "$WORK/photo.avif"
rm "$WORK/photo.ppm"

export LOAD_ONCE=$ROOT/build/bench/bench/tsl_load_once LD_BIND_NOW=1
tsl_compare_python <<'PY'
import os, subprocess, sys

from compare_common import command_time

work, runs = sys.argv[1], int(sys.argv[2])
scripts = os.path.join(os.environ["TSL_ROOT"], "scripts")


def fresh(commands):
    """CPU ms and page faults of each command, the best of `runs` fresh
    processes; the commands take turns, so a busy moment of the machine
    falls on all of them alike."""
    best = {}
    for _ in range(runs):
        for name, args in commands.items():
            cpu, faults = subprocess.run(args, check=True, capture_output=True, text=True).stdout.split()[:2]
            if name not in best or float(cpu) < best[name][0]:
                best[name] = (float(cpu), int(faults))
    return best


def magick(path, ext):
    tiny = os.path.join(work, "tiny." + ext)
    if not os.path.exists(tiny):
        subprocess.run(["convert", "-size", "1x1", "xc:black", tiny], check=True)
    cpu = lambda p: command_time(["convert", p, "-limit", "thread", "1", "null:"], runs)[0]
    return max(cpu(path) - cpu(tiny), 0.0)


print(f"CPU ms of one load in a fresh process (page faults), best of {runs}, one thread")
over = []
for ext in ["jpg", "png", "tif", "gif", "webp", "avif"]:
    path = os.path.join(work, "photo." + ext)
    size = subprocess.run(["identify", "-format", "%wx%h", path + "[0]"], check=True, capture_output=True,
                          text=True).stdout
    peer = lambda tool: [sys.executable, os.path.join(scripts, "load_once.py"), tool, path]
    commands = {"load": [os.environ["LOAD_ONCE"], path], "decode": [os.environ["LOAD_ONCE"], "--decode-only", path],
                "libvips": peer("vips")}
    if ext != "avif":
        commands["Pillow"] = peer("pillow")
    if ext == "gif":  # Pillow's GIF is palette indices, a third of the bytes of the others' pixels
        commands["Pillow, RGB"] = peer("pillow-rgb")
    times = fresh(commands)
    load, decode = times.pop("load"), times.pop("decode")
    rgb = times.pop("Pillow, RGB", None)
    peers = times
    fastest = min(ms for ms, _ in peers.values())
    print(f"\n{ext.upper()} {size} ({os.path.getsize(path) // 1024} KB)")
    print(f"  {'Tessellite':12} {load[0]:8.1f} ({load[1]:6d})   x{load[0] / fastest:.2f} of the fastest;"
          f" decoder alone {decode[0]:.1f} ({decode[1]})")
    for tool, (ms, faults) in peers.items():
        print(f"  {tool:12} {ms:8.1f} ({faults:6d})")
    if rgb:
        print(f"  {'Pillow, RGB':12} {rgb[0]:8.1f} ({rgb[1]:6d})   (turned into pixels as the others give them)")
    print(f"  {'ImageMagick':12} {magick(path, ext):8.1f}   (whole command less its start-up)")
    if load[0] > 1.25 * fastest:
        over.append(ext)
print("\nTessellite's load is " + ("over 1.25x the fastest for: " + ", ".join(over) if over
                                    else "within 1.25x of the fastest of libvips and Pillow on every file"))
PY
