"""Tessellite through the programs of the bench tree: tsl_bench (its
benchmarks, one run of each per round, the mean of its iterations),
tsl_load_once (one load in a fresh process) and tslt (the files its encoders
write)."""
import json
import os
import subprocess

from ..harness import fresh_process
from ..table import Row

NAME = "Tessellite"
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
# TSL_BENCH_TREE: the programs of another bench tree (an older build, to set
# before and after side by side), used as they are, without building.
BENCH = os.environ.get("TSL_BENCH_TREE") or os.path.join(ROOT, "build", "bench")


def build(*targets):
    """Configures the bench tree and builds the given targets (not another tree's)."""
    if os.environ.get("TSL_BENCH_TREE"):
        return
    args = " ".join(f"--target {t}" for t in targets)
    subprocess.run(["bash", "-c", f"source scripts/build_common.sh && tsl_configure bench >/dev/null && "
                    f"tsl_build bench {args} >/dev/null"], cwd=ROOT, check=True, env={**os.environ, "TSL_ROOT": ROOT})


def tsl_bench(*args, env=None, **run_args):
    return subprocess.run([os.path.join(BENCH, "bench", "tsl_bench"), *args], check=True,
                          env={**os.environ, **(env or {})}, **run_args)


def write_bench_pictures(folder):
    """The encoder benchmarks' pictures as BMP files in folder (NAME.bmp)."""
    tsl_bench("--benchmark_filter=BM_EncodeBmp/0", env={"TSL_BENCH_PICTURES": folder}, stdout=subprocess.DEVNULL,
              stderr=subprocess.DEVNULL)


def convert(source, target):
    subprocess.run([os.path.join(BENCH, "tslt"), "convert", source, target], check=True)


class Benchmarks:
    """The benchmarks matching a filter, one run of tsl_bench a round: figures
    (CPU ms, wall ms, file bytes) by benchmark name with the suffix appended."""

    def __init__(self, rounds, benchmark_filter, min_time, work, env=None, suffix=""):
        self.rounds, self.suffix = rounds, suffix
        out = os.path.join(work, "tessellite.json")

        def run():
            tsl_bench(f"--benchmark_filter={benchmark_filter}", f"--benchmark_min_time={min_time}",
                      "--benchmark_format=json", f"--benchmark_out={out}", "--benchmark_out_format=json",
                      env=env, capture_output=True)
            with open(out) as f:
                benchmarks = json.load(f)["benchmarks"]
            return {b["run_name"].replace("/process_time", "").replace("/real_time", "") + suffix:
                    (b["cpu_time"], b["real_time"], float(b.get("file_bytes", 0)))
                    for b in benchmarks if b.get("run_type") == "iteration"}
        rounds.add(f"tsl_bench {benchmark_filter}{suffix}", run)

    def __getitem__(self, name):
        return self.rounds[name + self.suffix]

    def row(self, name, tool=NAME, also=None, **fields):
        """The row of a benchmark; one that may use a second thread (NAME/1 and
        NAME/2; an older build's may not) gives its figures on one thread and
        its wall time on two in the note. also: more figures, the CPU times of
        other benchmarks by figure name."""
        def make():
            threaded = f"{name}/1{self.suffix}" in self.rounds
            cpu, wall, size = self[f"{name}/1" if threaded else name]
            figures = {"cpu": cpu, "wall": wall, "bytes": int(size),
                       **{key: self[benchmark][0] for key, benchmark in (also or {}).items()}}
            note = f"wall on two threads: {self[name + '/2'][1]:.1f} ms" if threaded else ""
            return Row(tool, figures, note=note, **fields)
        return make


def load_row(rounds, key, path, env):
    """One load of path in a fresh process, as a dropped file's, with the
    decoder's part (the file read and decoded, not yet made the 24-bit image)
    in the note."""
    program = os.path.join(BENCH, "bench", "tsl_load_once")
    rounds.add(key, fresh_process([program, path], env))
    rounds.add(key + " decode", fresh_process([program, "--decode-only", path], env))

    def make():
        (cpu, faults), decode = rounds[key], rounds[key + " decode"]
        note = f"decoder alone {decode[0]:.1f} ms, {decode[1]:.0f} faults"
        return Row(NAME, {"cpu": cpu, "faults": faults}, note=note, ours=True)
    return make
