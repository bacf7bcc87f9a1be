"""One load of a picture file by libvips or Pillow in this fresh process, as
scripts/compare-decoders.sh runs it beside Tessellite's tsl_load_once: the
library is set up first, then only the load is timed, and the CPU
milliseconds (user and system, so page faults count) and the minor page
faults it took are printed.

    python3 load_once.py vips|pillow|pillow-rgb FILE

pillow-rgb also turns a palette picture into red, green and blue pixels, as
the image Tessellite and libvips make holds them.
"""
import resource
import sys
import time

tool, path = sys.argv[1], sys.argv[2]

if tool in ("pillow", "pillow-rgb"):
    from PIL import Image

    Image.init()  # every format's plugin imported before the clock starts

    def load():
        with Image.open(path) as im:
            im.load()
            if tool == "pillow-rgb" and im.mode != "RGB":
                im.convert("RGB")

elif tool == "vips":
    from compare_common import GObject, Vips, start_vips, vips_operation

    start_vips("load_once")
    loader = {"jpg": "jpegload", "png": "pngload", "tif": "tiffload", "gif": "gifload", "webp": "webpload",
              "avif": "heifload"}[path.rsplit(".", 1)[1]]

    def load():
        # Sequential access decodes straight into the memory image written
        # out: libvips' fastest way to read a whole file once.
        op = vips_operation(loader, filename=path, access=Vips.Access.SEQUENTIAL)
        GObject.Object.get_property(op, "out").write_to_memory()


else:
    sys.exit(f"unknown tool {tool}")

faults = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
cpu = time.process_time()
load()
cpu = (time.process_time() - cpu) * 1000
print(f"{cpu:.2f} {resource.getrusage(resource.RUSAGE_SELF).ru_minflt - faults}")
