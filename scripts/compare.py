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

speed and encoders time the operation inside a running process: Tessellite
by its benchmarks (build/bench/bench/tsl_bench, one run of each per round, the
mean of its iterations), libvips and Pillow by one call from Python per round,
ImageMagick as its command less the same command that only reads the
picture's memory-mapped cache file. decoders times a load as the user pays
it: every load in a process of its own that has loaded nothing before, so its
memory is fresh and page faults count; each process sets its library up
first and times the load alone (Tessellite: tsl_load_once; libvips and
Pillow: this script's load-once command), with library symbols bound at start
(LD_BIND_NOW), as the statically linked Windows program has them.

Builds the bench tree (build/bench) first; with TSL_BENCH_TREE set to another
bench tree's folder, uses that tree's programs as they are. Needs the packages of
scripts/install_packages.sh: libvips through its GObject bindings
(gir1.2-vips-8.0, python3-gi), imagemagick, python3-pil. Runs with the
system's Python, where the Debian packages' modules live.
"""
import io
import json
import os
import re
import resource
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# TSL_BENCH_TREE: the programs of another bench tree (an older build, to set
# before and after side by side), used as they are, without building.
BENCH = os.environ.get("TSL_BENCH_TREE") or os.path.join(ROOT, "build", "bench")

# One thread for every library, set before any of them is loaded.
os.environ.update(MAGICK_THREAD_LIMIT="1", OMP_NUM_THREADS="1", VIPS_CONCURRENCY="1")


# --- Shared ---------------------------------------------------------------


def build(*targets):
    """Configures the bench tree and builds the given targets."""
    if os.environ.get("TSL_BENCH_TREE"):
        return
    args = " ".join(f"--target {t}" for t in targets)
    subprocess.run(["bash", "-c", f'source scripts/build_common.sh && tsl_configure bench >/dev/null && '
                    f'tsl_build bench {args} >/dev/null'], cwd=ROOT, check=True, env={**os.environ, "TSL_ROOT": ROOT})


def median(values):
    return statistics.median(values)


class Rounds:
    """Samples by name, collected round after round; each figure is a tuple
    (CPU ms, wall ms, ...) and its median is taken element by element."""

    def __init__(self):
        self.samples = {}

    def add(self, name, figure):
        self.samples.setdefault(name, []).append(figure if isinstance(figure, tuple) else (figure,))

    def __getitem__(self, name):
        figures = self.samples[name]
        return tuple(median(column) for column in zip(*figures))

    def __contains__(self, name):
        return name in self.samples


def run_rounds(runs, measures):
    """measures: a list of (name, function) run in that order in every round;
    a function returns a figure, or a dict of named figures."""
    rounds = Rounds()
    for _ in range(runs):
        for name, measure in measures:
            figure = measure()
            if isinstance(figure, dict):
                for key, value in figure.items():
                    rounds.add(key, value)
            else:
                rounds.add(name, figure)
    return rounds


def timed(fn):
    """CPU and wall milliseconds of one call of fn() in this process."""
    t, c = time.perf_counter(), time.process_time()
    fn()
    return (time.process_time() - c) * 1000, (time.perf_counter() - t) * 1000


def command_time(args):
    """CPU (the child's user and system time) and wall milliseconds of one run of a command."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    t = time.perf_counter()
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)
    wall = time.perf_counter() - t
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime) * 1000, wall * 1000


def tessellite_round(benchmark_filter, min_time, work, env=None):
    """One run of the matching benchmarks: {name without time suffixes: (CPU ms, wall ms, counters)}."""
    out = os.path.join(work, "tessellite.json")
    subprocess.run([os.path.join(BENCH, "bench", "tsl_bench"), f"--benchmark_filter={benchmark_filter}",
                    f"--benchmark_min_time={min_time}", "--benchmark_format=json", f"--benchmark_out={out}",
                    "--benchmark_out_format=json"], check=True, capture_output=True,
                   env={**os.environ, **(env or {})})
    result = {}
    for b in json.load(open(out))["benchmarks"]:
        if b.get("run_type") == "iteration":
            name = b["run_name"].replace("/process_time", "").replace("/real_time", "")
            result[name] = (b["cpu_time"], b["real_time"], float(b.get("file_bytes", 0)))
    return result


def magick(path, ops, target="null:"):
    """ImageMagick's command on path with ops, and the same command that only
    reads path: subtract the medians of the two for the operation's cost."""
    def run(arguments, out):
        return lambda: command_time(["convert", path, "-limit", "thread", "1", *arguments, out])
    return run([], "null:"), run(list(ops), target)


def magick_cost(rounds, name):
    base, op = rounds[name + " base"], rounds[name]
    return tuple(max(o - b, 0.0) for o, b in zip(op, base))


def start_vips(program):
    import gi

    gi.require_version("Vips", "8.0")
    from gi.repository import Vips

    Vips.init(program)
    Vips.concurrency_set(1)
    Vips.cache_set_max(0)
    return Vips


def vips_operation(name, **properties):
    """The libvips operation `name` built with the given properties (the
    GObject bindings offer no new_from_file or write_to_buffer with options)."""
    from gi.repository import GObject, Vips

    op = Vips.Operation.new(name)
    for key, value in properties.items():
        GObject.Object.set_property(op, key, value)
    return Vips.cache_operation_build(op)


def vips_output(op, name="out"):
    from gi.repository import GObject

    return GObject.Object.get_property(op, name)


def load_average():
    return "load average %.2f %.2f %.2f" % os.getloadavg()


START_LOAD = load_average()


def header(runs, what):
    print(f"{what}; median of {runs} interleaved rounds, one thread each; {START_LOAD} at the start")


# --- speed ----------------------------------------------------------------


def speed(runs, work):
    build("tsl_bench")
    from PIL import Image, ImageFilter

    Vips = start_vips("compare-speed")

    def picture(w, h):
        pixels = os.urandom(w * h * 3)
        path = os.path.join(work, f"{w}x{h}.ppm")
        with open(path, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (w, h) + pixels)
        cache = os.path.join(work, f"{w}x{h}.mpc")
        subprocess.run(["convert", path, cache], check=True)
        return (Vips.Image.new_from_memory_copy(pixels, w, h, 3, Vips.BandFormat.UCHAR),
                Image.frombytes("RGB", (w, h), pixels), cache)

    def vips(name, **args):
        return lambda: timed(lambda: vips_output(vips_operation(name, **args)).write_to_memory())

    rows = []  # (title, Tessellite's one-thread benchmark, its two-thread one, [(peer, measure name)])
    measures = [("Tessellite", lambda: tessellite_round(
        "BM_(ResizeLanczos|RotateRight|RotateLeft|Sharpen|Smooth|Memcpy|CopyToNewBuffer)/", 0.5, work))]

    def row(title, ours, v, p, m):
        peers = []
        for lib, measure in [("libvips", v), ("Pillow", p)]:
            measures.append((f"{title}: {lib}", measure))
            peers.append((lib, f"{title}: {lib}"))
        base, op = m
        measures.extend([(f"{title}: ImageMagick base", base), (f"{title}: ImageMagick", op)])
        peers.append(("ImageMagick", f"{title}: ImageMagick"))
        rows.append((title, f"{ours}/1", f"{ours}/2", peers))

    for (w, h, nw, nh) in [(3840, 2160, 1920, 1080), (1280, 720, 329, 185), (640, 480, 1920, 1440)]:
        v, p, m = picture(w, h)
        row(f"resize {w}x{h} -> {nw}x{nh} (Lanczos-3)", f"BM_ResizeLanczos/{w}/{h}/{nw}/{nh}",
            vips("resize", **{"in": v, "scale": nw / w, "vscale": nh / h, "kernel": Vips.Kernel.LANCZOS3}),
            lambda p=p, nw=nw, nh=nh: timed(lambda: p.resize((nw, nh), Image.LANCZOS)),
            magick(m, ["-filter", "Lanczos", "-resize", f"{nw}x{nh}!"]))
    v, p, m = picture(3840, 2160)
    row("rotate right 3840x2160", "BM_RotateRight", vips("rot", **{"in": v, "angle": Vips.Angle.D90}),
        lambda: timed(lambda: p.transpose(Image.ROTATE_270)), magick(m, ["-rotate", "90"]))
    row("sharpen 3840x2160", "BM_Sharpen", vips("sharpen", **{"in": v}),
        lambda: timed(lambda: p.filter(ImageFilter.SHARPEN)), magick(m, ["-sharpen", "0x1"]))

    rounds = run_rounds(runs, measures)
    header(runs, "CPU ms (wall ms)")
    print("ratio = their CPU time / Tessellite's")
    for title, one, two, peers in rows:
        cpu, wall, _ = rounds[one]
        print(f"\n{title}\n  {'Tessellite':12} {cpu:9.1f} ({wall:.1f}; two threads: {rounds[two][1]:.1f})")
        others = {lib: magick_cost(rounds, name) if lib == "ImageMagick" else rounds[name] for lib, name in peers}
        for lib, (c, r) in others.items():
            print(f"  {lib:12} {c:9.1f} ({r:.1f})   x{c / cpu:.2f}")
        fastest = min(others, key=lambda k: others[k][0])
        print(f"  fastest other: {fastest}, Tessellite {'faster' if cpu < others[fastest][0] else 'SLOWER'}"
              f" by x{others[fastest][0] / cpu:.2f}")

    memcpy = rounds["BM_Memcpy"][0]
    print(f"\nplain memcpy of the 3840x2160 pixels: {memcpy:.1f} ms CPU")
    for name in ["BM_RotateRight/1", "BM_RotateLeft/1", "BM_Sharpen/1", "BM_Smooth", "BM_CopyToNewBuffer"]:
        print(f"  {name[3:]:18} {rounds[name][0]:7.1f} ms CPU = x{rounds[name][0] / memcpy:.2f} memcpy")
    print(f"\n{load_average()} at the end")


# --- decoders -------------------------------------------------------------


def load_once(tool, path):
    """One load of a picture file by libvips or Pillow in this fresh process:
    the library is set up first, then only the load is timed; prints the CPU
    milliseconds and the minor page faults it took. pillow-rgb also turns a
    palette picture into red, green and blue pixels, as the image Tessellite
    and libvips make holds them."""
    if tool in ("pillow", "pillow-rgb"):
        from PIL import Image

        Image.init()  # every format's plugin imported before the clock starts

        def load():
            with Image.open(path) as im:
                im.load()
                if tool == "pillow-rgb" and im.mode != "RGB":
                    im.convert("RGB")

    elif tool == "vips":
        Vips = start_vips("load-once")
        loader = {"jpg": "jpegload", "png": "pngload", "tif": "tiffload", "gif": "gifload", "webp": "webpload",
                  "avif": "heifload"}[path.rsplit(".", 1)[1]]

        def load():
            # Sequential access decodes straight into the memory image written
            # out: libvips' fastest way to read a whole file once.
            vips_output(vips_operation(loader, filename=path, access=Vips.Access.SEQUENTIAL)).write_to_memory()

    else:
        sys.exit(f"unknown tool {tool}")
    faults = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
    cpu = time.process_time()
    load()
    cpu = (time.process_time() - cpu) * 1000
    print(f"{cpu:.2f} {resource.getrusage(resource.RUSAGE_SELF).ru_minflt - faults}")


PICTURES = ["jpg", "png", "tif", "gif", "webp", "avif"]


def decoders(runs, work):
    """Files, made here with ImageMagick: a 3840x2160 photo-like picture
    (plasma fractal with grain) as JPEG at quality 80, PNG and TIFF with LZW
    and the horizontal predictor, lossy WebP at quality 80, AVIF at quality 80
    (ImageMagick's through libheif and aom), and a 1920x1080 GIF of it in 256
    colours. Pillow reads no AVIF."""
    build("tsl_load_once")

    photo = os.path.join(work, "photo")
    subprocess.run(["convert", "-seed", "7", "-size", "3840x2160", "plasma:fractal", "-blur", "0x2", "-attenuate",
                    "0.3", "+noise", "Gaussian", "-depth", "8", photo + ".ppm"], check=True)
    for ext, args in [("jpg", ["-quality", "80"]), ("png", []),
                      ("tif", ["-compress", "LZW", "-define", "tiff:predictor=2"]),
                      ("gif", ["-resize", "1920x1080", "-colors", "256"]), ("webp", ["-quality", "80"]),
                      ("avif", ["-quality", "80"])]:
        subprocess.run(["convert", photo + ".ppm", *args, f"{photo}.{ext}"], check=True)
    os.remove(photo + ".ppm")

    env = {**os.environ, "LD_BIND_NOW": "1"}
    load_once_program = os.path.join(BENCH, "bench", "tsl_load_once")

    def fresh(args):
        def run():
            cpu, faults = subprocess.run(args, check=True, capture_output=True, text=True, env=env).stdout.split()[:2]
            return float(cpu), int(faults)
        return run

    def peer(tool, path):
        return fresh([sys.executable, os.path.abspath(__file__), "load-once", tool, path])

    measures, files = [], []
    peers_of = {ext: ["libvips"] if ext == "avif" else ["libvips", "Pillow"] for ext in PICTURES}
    for ext in PICTURES:
        path = f"{photo}.{ext}"
        tools = [("load", fresh([load_once_program, path])), ("decode", fresh([load_once_program, "--decode-only", path])),
                 ("libvips", peer("vips", path))]
        if "Pillow" in peers_of[ext]:
            tools.append(("Pillow", peer("pillow", path)))
        if ext == "gif":  # Pillow's GIF is palette indices, a third of the bytes of the others' pixels
            tools.append(("Pillow, RGB", peer("pillow-rgb", path)))
        tiny = os.path.join(work, "tiny." + ext)
        subprocess.run(["convert", "-size", "1x1", "xc:black", tiny], check=True)
        tools += [("ImageMagick base", lambda tiny=tiny: command_time(["convert", tiny, "-limit", "thread", "1", "null:"])),
                  ("ImageMagick", lambda path=path: command_time(["convert", path, "-limit", "thread", "1", "null:"]))]
        measures += [(f"{ext} {tool}", measure) for tool, measure in tools]
        files.append((ext, path))

    rounds = run_rounds(runs, measures)
    header(runs, "CPU ms of one load in a fresh process (minor page faults)")
    over = []
    for ext, path in files:
        size = subprocess.run(["identify", "-format", "%wx%h", path + "[0]"], check=True, capture_output=True,
                              text=True).stdout
        load, decode = rounds[f"{ext} load"], rounds[f"{ext} decode"]
        peers = {tool: rounds[f"{ext} {tool}"] for tool in peers_of[ext]}
        fastest = min(ms for ms, _ in peers.values())
        print(f"\n{ext.upper()} {size} ({os.path.getsize(path) // 1024} KB)")
        print(f"  {'Tessellite':12} {load[0]:8.1f} ({load[1]:6.0f})   x{load[0] / fastest:.2f} of the fastest;"
              f" decoder alone {decode[0]:.1f} ({decode[1]:.0f})")
        for tool, (ms, faults) in peers.items():
            print(f"  {tool:12} {ms:8.1f} ({faults:6.0f})")
        if f"{ext} Pillow, RGB" in rounds:
            rgb = rounds[f"{ext} Pillow, RGB"]
            print(f"  {'Pillow, RGB':12} {rgb[0]:8.1f} ({rgb[1]:6.0f})   (turned into pixels as the others give them)")
        print(f"  {'ImageMagick':12} {magick_cost(rounds, ext + ' ImageMagick')[0]:8.1f}"
              "   (whole command less the same on a one-pixel file)")
        if load[0] > fastest:
            over.append(f"{ext} (x{load[0] / fastest:.2f})")
    print("\nTessellite's load is " + ("slower than the fastest of libvips and Pillow for: " + ", ".join(over)
                                        if over else "at least as fast as libvips and Pillow on every file"))
    print(f"{load_average()} at the end")


# --- encoders -------------------------------------------------------------


def encoders(runs, work):
    """The benchmark's pictures (bench/encoders_bench.cpp): a screenshot-like
    and a photo-like one at 1920x1080, and the screenshot at 3840x2160 for
    PNG. Settings: PNG at zlib level 8, JPEG at quality 80 with 4:2:0
    sampling and the standard Huffman tables, GIF with 256 colours and
    Floyd-Steinberg dithering (Pillow twice: with its default median cut and
    with its fast octree palette). libvips writes PNG twice: with its default rows
    (unfiltered) and with all filters as the others use them. Tessellite's
    JPEG is also timed with libjpeg-turbo's SIMD code switched off
    (JSIMD_FORCENONE), to show that the library in use has it. Tessellite's
    PNG and GIF figures are on one thread; their wall time on two is printed
    beside them."""
    build("tsl_bench", "tslt")
    from PIL import Image

    Vips = start_vips("compare-encoders")
    tsl_bench = os.path.join(BENCH, "bench", "tsl_bench")
    subprocess.run([tsl_bench, "--benchmark_filter=BM_EncodeBmp/0"], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, env={**os.environ, "TSL_BENCH_PICTURES": work})
    names = ["screenshot", "photo", "screenshot-4k"]
    for name in names:
        for ext in ["png", "jpg", "gif"]:
            subprocess.run([os.path.join(BENCH, "tslt"), "convert", os.path.join(work, name + ".bmp"),
                            os.path.join(work, f"{name}-tessellite.{ext}")], check=True)

    sizes = {}

    def vips_save(image, saver, key, **args):
        # A saver run as an operation of its own; metadata stripped, as Tessellite writes none.
        def run():
            properties = {"in": image, "strip": True, **{k.replace("_", "-"): v for k, v in args.items()}}
            op = vips_operation(saver, **properties)
            data = vips_output(op, "buffer").get()
            Vips.Object.unref_outputs(op)
            sizes[key] = data
        return lambda: timed(run)

    def pillow_save(picture, fmt, key, prepare=None, **args):
        def run():
            buffer = io.BytesIO()
            (prepare(picture) if prepare else picture).save(buffer, fmt, **args)
            sizes[key] = buffer.getvalue()
        return lambda: timed(run)

    measures = [("Tessellite", lambda: tessellite_round("BM_(EncodePng|EncodeJpeg|EncodeGif|GifQuantiseAndDither)/",
                                                         0.2, work)),
                ("Tessellite, SIMD off", lambda: {f"{k} SIMD off": v for k, v in tessellite_round(
                    "BM_EncodeJpeg/", 0.2, work, {"JSIMD_FORCENONE": "1"}).items()})]
    tables = []
    for index, name in enumerate(names):
        bmp = os.path.join(work, name + ".bmp")
        picture = Image.open(bmp).convert("RGB")
        ppm = os.path.join(work, name + ".ppm")
        picture.save(ppm)
        cache = os.path.join(work, name + ".mpc")
        subprocess.run(["convert", ppm, cache], check=True)
        image = Vips.Image.new_from_memory_copy(picture.tobytes(), picture.width, picture.height, 3,
                                                Vips.BandFormat.UCHAR)

        def add(key, measure):
            measures.append((key, measure))
            return key

        def add_magick(key, ops, target):
            base, op = magick(cache, ops, target)
            measures.extend([(key + " base", base), (key, op)])
            return key

        png = {"libvips (unfiltered)": add(f"{name} png vips0", vips_save(image, "pngsave_buffer", f"{name} png vips0",
                                                                           compression=8)),
               "libvips (all filters)": add(f"{name} png vips", vips_save(image, "pngsave_buffer", f"{name} png vips",
                                                                           compression=8, filter=0xF8)),
               "Pillow": add(f"{name} png pillow", pillow_save(picture, "PNG", f"{name} png pillow",
                                                                compress_level=8)),
               "ImageMagick": add_magick(f"{name} png magick", ["-quality", "85"],
                                         os.path.join(work, name + "-magick.png"))}
        tables_of_picture = [("PNG, zlib level 8", f"BM_EncodePng/{index}", None, png)]
        if index < 2:
            jpeg = {"libvips": add(f"{name} jpg vips", vips_save(image, "jpegsave_buffer", f"{name} jpg vips", Q=80,
                                                                  subsample_mode=Vips.ForeignSubsample.ON)),
                    "Pillow": add(f"{name} jpg pillow", pillow_save(picture, "JPEG", f"{name} jpg pillow", quality=80,
                                                                    subsampling=2)),
                    "ImageMagick": add_magick(f"{name} jpg magick", ["-quality", "80", "-sampling-factor",
                                                                      "2x2,1x1,1x1", "-define",
                                                                      "jpeg:optimize-coding=false"],
                                              os.path.join(work, name + "-magick.jpg"))}
            tables_of_picture.append(("JPEG, quality 80, 4:2:0", f"BM_EncodeJpeg/{index}",
                                      f"BM_EncodeJpeg/{index} SIMD off", jpeg))
            fs = ["-dither", "FloydSteinberg", "-colors", "256"]
            gif = {"reduce magick": add_magick(f"{name} gif reduce magick", fs, "null:"),
                   "ImageMagick": add_magick(f"{name} gif magick", fs, os.path.join(work, name + "-magick.gif")),
                   "libvips": add(f"{name} gif vips", vips_save(image, "gifsave_buffer", f"{name} gif vips",
                                                                dither=1.0)),
                   "Pillow": add(f"{name} gif pillow", pillow_save(
                       picture, "GIF", f"{name} gif pillow",
                       prepare=lambda p: p.quantize(256, dither=Image.Dither.FLOYDSTEINBERG))),
                   "Pillow (fast octree)": add(f"{name} gif pillow octree", pillow_save(
                       picture, "GIF", f"{name} gif pillow octree",
                       prepare=lambda p: p.quantize(256, method=Image.Quantize.FASTOCTREE,
                                                    dither=Image.Dither.FLOYDSTEINBERG)))}
            tables_of_picture.append(("GIF", f"BM_EncodeGif/{index}", f"BM_GifQuantiseAndDither/{index}", gif))
        tables.append((name, ppm, picture.size, tables_of_picture))

    rounds = run_rounds(runs, measures)

    def cost(key):
        return magick_cost(rounds, key)[0] if key.endswith("magick") else rounds[key][0]

    def size_of(key, magick_file):
        return len(sizes[key]) if key in sizes else os.path.getsize(magick_file)

    def write(path, data):
        with open(path, "wb") as f:
            f.write(data)
        return path

    def mean_error(original, path):
        result = subprocess.run(["compare", "-metric", "MAE", original, path, "null:"], capture_output=True, text=True)
        return float(re.search(r"\(([0-9.eE+-]+)\)", result.stderr).group(1)) * 255

    header(runs, "CPU ms for one picture on one thread; sizes in bytes")
    for name, ppm, (w, h), tables_of_picture in tables:
        print(f"\n=== {name} {w}x{h} ===")
        for title, ours, extra, peers in tables_of_picture:
            threaded = f"{ours}/1" in rounds  # it may use a second thread (an older build's may not)
            mine = rounds[f"{ours}/1" if threaded else ours]
            if threaded:  # the user's wait with the second thread
                print(f"\n{title.split(',')[0]}: Tessellite's wall time {mine[1]:.1f} ms on one thread,"
                      f" {rounds[ours + '/2'][1]:.1f} ms on two")
            if title == "GIF":
                print("\nGIF, 256 colours, Floyd-Steinberg: reduction alone / whole file, size, mean error per channel")
                rows = [("Tessellite", rounds[extra][0], mine[0], int(mine[2]),
                         os.path.join(work, name + "-tessellite.gif")),
                        ("ImageMagick", cost(peers["reduce magick"]), cost(peers["ImageMagick"]),
                         os.path.getsize(os.path.join(work, name + "-magick.gif")),
                         os.path.join(work, name + "-magick.gif"))]
                peer_names = ["libvips", "Pillow", "Pillow (fast octree)"]
                for lib in peer_names:
                    key = peers[lib]
                    rows.append((lib, None, cost(key), len(sizes[key]),
                                 write(os.path.join(work, f"{name}-{key.replace(' ', '-')}.gif"), sizes[key])))
                for lib, reduce_ms, ms, size, path in rows:
                    reduce_text = f"{reduce_ms:8.1f}" if reduce_ms is not None else "       -"
                    print(f"  {lib:20} {reduce_text} / {ms:8.1f} ms  {size:9d} bytes  error {mean_error(ppm, path):6.2f}")
                others = {lib: cost(peers[lib]) for lib in ["ImageMagick", *peer_names]}
                fastest = min(others, key=others.get)
                print(f"  fastest other: {fastest} (Tessellite's time x{mine[0] / others[fastest]:.2f} of it)")
                continue
            table = {"Tessellite": (mine[0], int(mine[2]))}
            for lib, key in peers.items():
                magick_file = os.path.join(work, f"{name}-magick.{'png' if 'png' in key else 'jpg'}")
                table[lib] = (cost(key), size_of(key, magick_file))
            if extra:
                table["Tessellite, SIMD off"] = (rounds[extra][0], int(rounds[extra][2]))
            print(f"\n{title}")
            for lib, (ms, size) in table.items():
                print(f"  {lib:22} {ms:8.1f} ms  {size:9d} bytes")
            # Unfiltered PNG rows are a different kind of file: summed up apart.
            groups = [("", lambda k: "unfiltered" not in k)]
            if any("unfiltered" in k for k in table):
                groups.append((" counting unfiltered", lambda k: True))
            for label, keep in groups:
                others = {k: v for k, v in table.items() if not k.startswith("Tessellite") and keep(k)}
                fastest = min(others, key=lambda k: others[k][0])
                smallest = min(others, key=lambda k: others[k][1])
                print(f"  fastest other{label}: {fastest} (Tessellite's time x{mine[0] / others[fastest][0]:.2f} of"
                      f" it); smallest other{label}: {smallest} (Tessellite's size x"
                      f"{table['Tessellite'][1] / others[smallest][1]:.3f} of it)")
    print(f"\n{load_average()} at the end")


def main():
    commands = {"speed": speed, "decoders": decoders, "encoders": encoders}
    if len(sys.argv) >= 2 and sys.argv[1] == "load-once" and len(sys.argv) == 4:
        load_once(sys.argv[2], sys.argv[3])
        return
    if len(sys.argv) not in (2, 3) or sys.argv[1] not in commands or (len(sys.argv) == 3 and not sys.argv[2].isdigit()):
        sys.exit(__doc__)
    runs = int(sys.argv[2]) if len(sys.argv) == 3 else 5
    with tempfile.TemporaryDirectory() as work:
        commands[sys.argv[1]](runs, work)


if __name__ == "__main__":
    main()
