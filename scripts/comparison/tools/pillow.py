"""Pillow (python3-pil): each figure is one call in this process, or one load
in a fresh one (load_once.py)."""
import io

from PIL import Image, ImageFilter

from .. import load_once
from ..harness import timed
from ..table import measured, saved

NAME = "Pillow"
# Formats Pillow reads (no AVIF), and those it reads as palette indices, a
# third of the bytes of the others' pixels.
READS = {"jpg", "png", "tif", "gif", "webp"}
PALETTE = {"gif"}


def picture(pixels, width, height, ppm):
    return Image.frombytes("RGB", (width, height), pixels)


def open_rgb(path):
    return Image.open(path).convert("RGB")


OPERATIONS = {
    "resize": lambda image, width, height: lambda: image.resize((width, height), Image.LANCZOS),
    "rotate_right": lambda image: lambda: image.transpose(Image.ROTATE_270),
    "sharpen": lambda image: lambda: image.filter(ImageFilter.SHARPEN),
}


def operation_row(rounds, key, image, name, *args):
    """One run of an operation (speed.py's name for it)."""
    run = OPERATIONS[name](image, *args)
    return measured(rounds, key, NAME, lambda: timed(run))


def loader(path, rgb=False):
    """The load of path, set up: every format's plugin imported first. rgb
    also turns a palette picture into red, green and blue pixels, as the image
    Tessellite and libvips make holds them."""
    Image.init()

    def load():
        with Image.open(path) as image:
            image.load()
            if rgb and image.mode != "RGB":
                image.convert("RGB")
    return load


def load_rows(rounds, key, path, env):
    """One load of path in a fresh process; for a palette picture also one
    that turns it into pixels as the others give them, not counted among the
    others."""
    ext = path.rsplit(".", 1)[1]
    rows = []
    if ext in READS:
        rows.append(measured(rounds, key, NAME, load_once.measure("pillow", path, env), ("cpu", "faults")))
    if ext in PALETTE:
        rows.append(measured(rounds, key + ", RGB", NAME + ", RGB", load_once.measure("pillow-rgb", path, env),
                             ("cpu", "faults"), peer=False, note="turned into pixels as the others give them"))
    return rows


def _save_row(rounds, key, image, fmt, out, settings, tool=NAME, prepare=None):
    def save():
        buffer = io.BytesIO()
        (prepare(image) if prepare else image).save(buffer, fmt, **settings)
        return buffer.getvalue()
    return saved(rounds, key, tool, save, out)


def png_row(rounds, key, image, out, level):
    return _save_row(rounds, key, image, "PNG", out, {"compress_level": level})


def jpeg_row(rounds, key, image, out, quality):
    """4:2:0 sampling."""
    return _save_row(rounds, key, image, "JPEG", out, {"quality": quality, "subsampling": 2})


def gif_rows(rounds, key, image, out):
    """256 colours, Floyd-Steinberg dithering, twice: with Pillow's default
    median cut and with its fast octree palette."""
    stem, ext = out.rsplit(".", 1)
    return [_save_row(rounds, key, image, "GIF", out, {},
                      prepare=lambda p: p.quantize(256, dither=Image.Dither.FLOYDSTEINBERG)),
            _save_row(rounds, key + " octree", image, "GIF", f"{stem}-octree.{ext}", {}, f"{NAME} (fast octree)",
                      prepare=lambda p: p.quantize(256, method=Image.Quantize.FASTOCTREE,
                                                   dither=Image.Dither.FLOYDSTEINBERG))]
