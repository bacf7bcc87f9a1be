"""One load of a picture file by libvips or Pillow in this fresh process:
the library is set up first, then only the load is timed. Prints the CPU
milliseconds and the minor page faults it took.

    python3 -m comparison.load_once libvips|pillow|pillow-rgb FILE

pillow-rgb also turns a palette picture into red, green and blue pixels.
"""
import os
import sys

from .harness import fresh_process, time_load


def measure(tool, path, env):
    """The measure that runs this module on path in a fresh process."""
    scripts = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    return fresh_process([sys.executable, "-m", "comparison.load_once", tool, path], {**env, "PYTHONPATH": scripts})


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("libvips", "pillow", "pillow-rgb"):
        sys.exit(__doc__)
    tool, path = sys.argv[1:]
    if tool == "libvips":
        from .tools import libvips

        load = libvips.loader(path)
    else:
        from .tools import pillow

        load = pillow.loader(path, rgb=tool == "pillow-rgb")
    print("%.2f %d" % time_load(load))


if __name__ == "__main__":
    main()
