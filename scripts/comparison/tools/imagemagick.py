"""ImageMagick's convert command on one thread. Its cost is taken as the
command less the same command that only reads the picture (the medians of
the two subtracted): the operation or the save alone."""
import os
import re
import subprocess

from ..harness import command_time
from ..table import Row

NAME = "ImageMagick"
FLOYD_STEINBERG = ["-dither", "FloydSteinberg", "-colors", "256"]
OPERATIONS = {
    "resize": lambda width, height: ["-filter", "Lanczos", "-resize", f"{width}x{height}!"],
    "rotate_right": lambda: ["-rotate", "90"],
    "sharpen": lambda: ["-sharpen", "0x1"],
}


def convert(*args):
    subprocess.run(["convert", *args], check=True)


def picture(pixels, width, height, ppm):
    """The picture's memory-mapped cache file, which convert reads fastest."""
    cache = ppm.rsplit(".", 1)[0] + ".mpc"
    convert(ppm, cache)
    return cache


def size(path):
    """WIDTHxHEIGHT of the file's first picture."""
    return subprocess.run(["identify", "-format", "%wx%h", path + "[0]"], check=True, capture_output=True,
                          text=True).stdout


def mean_error(original, path):
    """The mean error per channel of path against original, 0 to 255."""
    result = subprocess.run(["compare", "-metric", "MAE", original, path, "null:"], capture_output=True, text=True)
    return float(re.search(r"\(([0-9.eE+-]+)\)", result.stderr).group(1)) * 255


def cost(rounds, key, path, ops, target, base=None):
    """Adds the command on path with ops writing target, and the command that
    only reads base (default: path); returns the function that gives the
    difference of their figures once the rounds have run."""
    def command(source, arguments, out):
        return lambda: command_time(["convert", source, "-limit", "thread", "1", *arguments, out])
    rounds.add(key + " base", command(base or path, [], "null:"))
    rounds.add(key, command(path, ops, target))
    return lambda: tuple(max(o - b, 0.0) for o, b in zip(rounds[key], rounds[key + " base"]))


def operation_row(rounds, key, cache, name, *args):
    """One run of an operation (speed.py's name for it)."""
    figures = cost(rounds, key, cache, OPERATIONS[name](*args), "null:")
    return lambda: Row(NAME, dict(zip(("cpu", "wall"), figures())))


def load_row(rounds, key, path, work):
    """A load, as the whole command less the same on a one-pixel file of the
    format; too rough to be counted among the others."""
    tiny = os.path.join(work, "tiny." + path.rsplit(".", 1)[1])
    convert("-size", "1x1", "xc:black", tiny)
    figures = cost(rounds, key, path, [], "null:", base=tiny)
    return lambda: Row(NAME, {"cpu": figures()[0]}, note="whole command less the same on a one-pixel file",
                       peer=False)


def _save_row(rounds, key, cache, ops, out, reduce=None):
    figures = cost(rounds, key, cache, ops, out)
    reduction = cost(rounds, key + " reduce", cache, reduce, "null:") if reduce else None

    def make():
        cpu, wall = figures()
        extra = {"reduce": reduction()[0]} if reduction else {}
        return Row(NAME, {"cpu": cpu, "wall": wall, "bytes": os.path.getsize(out), **extra}, file=out)
    return make


def png_row(rounds, key, cache, out, level):
    """-quality 85: zlib level 8 with adaptive filters."""
    return _save_row(rounds, key, cache, ["-quality", f"{level}5"], out)


def jpeg_row(rounds, key, cache, out, quality):
    """4:2:0 sampling and the standard Huffman tables."""
    return _save_row(rounds, key, cache, ["-quality", str(quality), "-sampling-factor", "2x2,1x1,1x1", "-define",
                                          "jpeg:optimize-coding=false"], out)


def gif_row(rounds, key, cache, out):
    """256 colours, Floyd-Steinberg dithering; the colour reduction alone too."""
    return _save_row(rounds, key, cache, FLOYD_STEINBERG, out, reduce=FLOYD_STEINBERG)


def photo(path, width, height):
    """A photo-like picture: a plasma fractal with grain."""
    convert("-seed", "7", "-size", f"{width}x{height}", "plasma:fractal", "-blur", "0x2", "-attenuate", "0.3",
            "+noise", "Gaussian", "-depth", "8", path)
