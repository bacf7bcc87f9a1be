#!/usr/bin/python3
"""Sets Tessellite beside libvips, ImageMagick and Pillow on the same pictures
and settings, every library on one thread, and prints CPU times and ratios.

    scripts/compare.py speed [RUNS]      resize (Lanczos-3), rotate, sharpen
    scripts/compare.py decoders [RUNS]   a dropped file's load: JPEG, PNG, TIFF-LZW, GIF, WebP, AVIF
    scripts/compare.py encoders [RUNS]   PNG, JPEG and GIF save: times, sizes, GIF error

Every figure is the median of RUNS rounds (default 5). The rounds are
interleaved: each round runs every tool once, so a busy moment of the machine
falls on all of them alike. Times are CPU times (user and system) of one
thread; wall times are printed beside them where they are taken.

Builds the bench tree (build/bench) first; with TSL_BENCH_TREE set to another
bench tree's folder, uses that tree's programs as they are. Needs the packages
of scripts/install_packages.sh: libvips through its GObject bindings
(gir1.2-vips-8.0, python3-gi), imagemagick, python3-pil. Runs with the
system's Python, where the Debian packages' modules live. The comparisons
themselves are in scripts/comparison.
"""
import importlib
import os
import sys
import tempfile

from comparison.harness import ONE_THREAD, Comparison

FAMILIES = ("speed", "decoders", "encoders")


def main():
    args = sys.argv[1:]
    if not 1 <= len(args) <= 2 or args[0] not in FAMILIES or (len(args) == 2 and not args[1].isdigit()):
        sys.exit(__doc__)
    os.environ.update(ONE_THREAD)  # before any library is loaded
    family = importlib.import_module(f"comparison.{args[0]}")
    comparison = Comparison(max(int(args[1]), 1) if len(args) == 2 else 5)
    with tempfile.TemporaryDirectory() as work:
        family.run(comparison, work)


if __name__ == "__main__":
    main()
