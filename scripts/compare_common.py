"""What the side-by-side scripts share: Tessellite's benchmark results, the
best of a few timed runs (in process or as a command), and libvips on one
thread without its operation cache."""
import json
import resource
import subprocess
import time

import gi

gi.require_version("Vips", "8.0")
from gi.repository import GObject, Vips  # noqa: E402  (the scripts use both)


def best_iterations(path):
    """The repetition with the least CPU time of every benchmark in a Google
    Benchmark JSON file, by its name without the time suffixes."""
    best = {}
    for b in json.load(open(path))["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        name = b["run_name"].replace("/process_time", "").replace("/real_time", "")
        if name not in best or b["cpu_time"] < best[name]["cpu_time"]:
            best[name] = b
    return best


def best_of(fn, runs):
    """CPU and wall milliseconds of fn(), each the least of `runs` calls."""
    cpu = real = float("inf")
    for _ in range(runs):
        t, c = time.perf_counter(), time.process_time()
        fn()
        real, cpu = min(real, time.perf_counter() - t), min(cpu, time.process_time() - c)
    return cpu * 1000, real * 1000


def command_time(args, runs):
    """CPU (the children's rusage) and wall milliseconds of a command, each
    the least of `runs` runs."""
    cpu = real = float("inf")
    for _ in range(runs):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        t = time.perf_counter()
        subprocess.run(args, check=True)
        real = min(real, time.perf_counter() - t)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu = min(cpu, after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
    return cpu * 1000, real * 1000


def start_vips(program):
    Vips.init(program)
    Vips.concurrency_set(1)
    Vips.cache_set_max(0)


def vips_operation(name, **properties):
    """The libvips operation `name` built with the given properties (the
    GObject bindings offer no new_from_file or write_to_buffer with options)."""
    op = Vips.Operation.new(name)
    for key, value in properties.items():
        GObject.Object.set_property(op, key, value)
    return Vips.cache_operation_build(op)
