"""The harness every comparison shares: measures run in interleaved rounds
(each round runs every measure once, so a busy moment of the machine falls on
all of them alike), their medians, CPU times (user and system) and the load
average of the machine at the start and the end."""
import os
import resource
import statistics
import subprocess
import time

# One thread for every library, set before any of them is loaded.
ONE_THREAD = {"MAGICK_THREAD_LIMIT": "1", "OMP_NUM_THREADS": "1", "VIPS_CONCURRENCY": "1"}


def load_average():
    return "load average %.2f %.2f %.2f" % os.getloadavg()


class Rounds:
    """Measures by name, run in the order they were added in every round.

    A measure returns a figure, a tuple (CPU ms, wall ms, ...), or a dict of
    named figures (a benchmark program timing several things in one run). The
    median of a name's figures is taken element by element."""

    def __init__(self):
        self._measures = []
        self._samples = {}

    def add(self, name, measure):
        self._measures.append((name, measure))
        return name

    def run(self, runs):
        for _ in range(runs):
            for name, measure in self._measures:
                figure = measure()
                for key, value in (figure.items() if isinstance(figure, dict) else [(name, figure)]):
                    self._samples.setdefault(key, []).append(value if isinstance(value, tuple) else (value,))

    def __getitem__(self, name):
        return tuple(statistics.median(column) for column in zip(*self._samples[name]))

    def __contains__(self, name):
        return name in self._samples


class Comparison:
    """One comparison's rounds, with the load average taken when it starts and
    printed in its heading and at its end."""

    def __init__(self, runs):
        self.runs = runs
        self.rounds = Rounds()
        self.start_load = load_average()

    def run(self, what):
        """Runs the rounds and prints the heading: what the figures are."""
        self.rounds.run(self.runs)
        print(f"{what}; median of {self.runs} interleaved rounds, one thread each; {self.start_load} at the start")

    def end(self):
        print(f"\n{load_average()} at the end")


def timed(fn):
    """CPU and wall milliseconds of one call of fn() in this process."""
    wall, cpu = time.perf_counter(), time.process_time()
    fn()
    return (time.process_time() - cpu) * 1000, (time.perf_counter() - wall) * 1000


def command_time(args):
    """CPU (the child's user and system time) and wall milliseconds of one run of a command."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    wall = time.perf_counter()
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)
    wall = time.perf_counter() - wall
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime) * 1000, wall * 1000


def fresh_process(args, env):
    """A measure that runs a program timing one load of its own and reads the
    CPU milliseconds and minor page faults it prints."""
    def run():
        cpu, faults = subprocess.run(args, check=True, capture_output=True, text=True, env=env).stdout.split()[:2]
        return float(cpu), int(faults)
    return run


def time_load(load):
    """Times load() in this process: CPU milliseconds and minor page faults."""
    faults = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
    cpu = time.process_time()
    load()
    cpu = (time.process_time() - cpu) * 1000
    return cpu, resource.getrusage(resource.RUSAGE_SELF).ru_minflt - faults
