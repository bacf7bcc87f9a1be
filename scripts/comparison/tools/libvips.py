"""libvips through its GObject bindings (gir1.2-vips-8.0, python3-gi), on one
thread and with its operation cache off; each figure is one call in this
process, or one load in a fresh one (load_once.py)."""
import gi

gi.require_version("Vips", "8.0")
from gi.repository import GObject, Vips  # noqa: E402

from .. import load_once  # noqa: E402
from ..harness import timed  # noqa: E402
from ..table import measured, saved  # noqa: E402

NAME = "libvips"
LOADERS = {"jpg": "jpegload", "png": "pngload", "tif": "tiffload", "gif": "gifload", "webp": "webpload",
           "avif": "heifload"}


def start(program):
    Vips.init(program)
    Vips.concurrency_set(1)
    Vips.cache_set_max(0)


def operation(name, **properties):
    """The operation `name` built with the given properties (the GObject
    bindings offer no new_from_file or write_to_buffer with options)."""
    op = Vips.Operation.new(name)
    for key, value in properties.items():
        GObject.Object.set_property(op, key.replace("_", "-"), value)
    return Vips.cache_operation_build(op)


def output(op, name="out"):
    return GObject.Object.get_property(op, name)


def picture(pixels, width, height, ppm):
    return Vips.Image.new_from_memory_copy(pixels, width, height, 3, Vips.BandFormat.UCHAR)


OPERATIONS = {
    "resize": lambda image, width, height: ("resize", {"in": image, "scale": width / image.get_width(),
                                                       "vscale": height / image.get_height(),
                                                       "kernel": Vips.Kernel.LANCZOS3}),
    "rotate_right": lambda image: ("rot", {"in": image, "angle": Vips.Angle.D90}),
    "sharpen": lambda image: ("sharpen", {"in": image}),
}


def operation_row(rounds, key, image, name, *args):
    """One run of an operation (speed.py's name for it), its result written to memory."""
    vips_name, properties = OPERATIONS[name](image, *args)

    def run():
        output(operation(vips_name, **properties)).write_to_memory()
    return measured(rounds, key, NAME, lambda: timed(run))


def loader(path):
    """The load of path, set up: sequential access decodes straight into the
    memory image written out, libvips' fastest way to read a whole file once."""
    start("load-once")
    name = LOADERS[path.rsplit(".", 1)[1]]
    return lambda: output(operation(name, filename=path, access=Vips.Access.SEQUENTIAL)).write_to_memory()


def load_row(rounds, key, path, env):
    """One load of path in a fresh process."""
    return measured(rounds, key, NAME, load_once.measure("libvips", path, env), ("cpu", "faults"))


def _save_row(rounds, key, image, saver, out, settings, tool=NAME, **fields):
    """A saver run as an operation of its own, metadata stripped (Tessellite writes none)."""
    def save():
        op = operation(saver, **{"in": image, "strip": True, **settings})
        data = output(op, "buffer").get()
        Vips.Object.unref_outputs(op)
        return data
    return saved(rounds, key, tool, save, out, **fields)


def png_rows(rounds, key, image, out, level):
    """Twice: with libvips' default rows (unfiltered, a different kind of file)
    and with all filters, as the others use them."""
    stem, ext = out.rsplit(".", 1)
    return [_save_row(rounds, key + " unfiltered", image, "pngsave_buffer", f"{stem}-unfiltered.{ext}",
                      {"compression": level}, f"{NAME} (unfiltered)", apart="unfiltered"),
            _save_row(rounds, key, image, "pngsave_buffer", out, {"compression": level, "filter": 0xF8},
                      f"{NAME} (all filters)")]


def jpeg_row(rounds, key, image, out, quality):
    """4:2:0 sampling."""
    return _save_row(rounds, key, image, "jpegsave_buffer", out,
                     {"Q": quality, "subsample_mode": Vips.ForeignSubsample.ON})


def gif_row(rounds, key, image, out):
    """256 colours, Floyd-Steinberg dithering at full strength."""
    return _save_row(rounds, key, image, "gifsave_buffer", out, {"dither": 1.0})
