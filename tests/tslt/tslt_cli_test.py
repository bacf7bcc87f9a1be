#!/usr/bin/env python3
"""tslt's command-line conventions: where help, usage and errors go, the exit
codes, and converting several files into a folder.

    tslt_cli_test.py TSLT VERSION
"""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

TSLT = VERSION = None


def tslt(*args, cwd=None, stdout=subprocess.PIPE):
    return subprocess.run([TSLT, *args], cwd=cwd, stdout=stdout, stderr=subprocess.PIPE, text=True, timeout=60)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG file"
    return struct.unpack(">II", head[16:24])


class Conventions(unittest.TestCase):
    def test_help_goes_to_stdout(self):
        for option in ("--help", "-h"):
            run = tslt(option)
            self.assertEqual((run.returncode, run.stderr), (0, ""), option)
            self.assertTrue(run.stdout.startswith("usage: tslt"), run.stdout)
            for command in ("convert", "info", "resize", "blend", "redact"):
                self.assertIn(f"  tslt {command} ", run.stdout)

    def test_version(self):
        run = tslt("--version")
        self.assertEqual((run.returncode, run.stdout, run.stderr), (0, f"tslt (Tessellite) {VERSION}\n", ""))

    def test_wrong_command_lines_print_the_usage_to_stderr_and_exit_2(self):
        cases = [
            ((), "no command given"),
            (("--verbose",), "unknown command '--verbose'"),
            (("bogus", "a"), "unknown command 'bogus'"),
            (("info",), "usage: tslt info FILE"),
            (("mask", "extra"), "usage: tslt mask\n"),
            (("resize", "a.png", "b.png", "x", "3"), "'x' is not a valid integer value.\nusage: tslt resize "),
            (("resize", "a.png", "b.png", "99999999999", "3"), "'99999999999' is not a valid integer value."),
            (("rotate", "a.png", "b.png", "up"), "Unknown direction 'up': right or left.\nusage: tslt rotate"),
            (("sharpen", "a.png", "b.png", "1.5x"), "'1.5x' is not a valid floating point value."),
            (("displayrect", "1", "2", "3", "4", "sideways"), "Unknown view option 'sideways'\nusage: "),
            (("convert", "a.png"), "usage: tslt convert IN OUT | IN... FOLDER FORMAT"),
            (("redact", "a.png", "b.png", "1", "2", "3"), "usage: tslt redact IN OUT LEFT TOP WIDTH HEIGHT"),
            (("redact", "a.png", "b.png", "1", "2.5", "3", "4"), "'2.5' is not a valid integer value.\nusage: "),
            (("redact", "a.png", "b.png", "1", "2", "0", "4"), "WIDTH and HEIGHT must be at least 1, not 0 x 4."),
            (("redact", "a.png", "b.png", "1", "2", "3", "-4"), "WIDTH and HEIGHT must be at least 1, not 3 x -4."),
        ]
        for args, message in cases:
            run = tslt(*args)
            self.assertEqual((run.returncode, run.stdout), (2, ""), args)
            self.assertIn(message, run.stderr, args)
            self.assertIn("usage: tslt", run.stderr, args)

    def test_a_failed_operation_prints_its_message_and_exits_1(self):
        run = tslt("info", "no-such-file.png")
        self.assertEqual((run.returncode, run.stdout), (1, ""))
        self.assertEqual(run.stderr, 'Cannot open file "no-such-file.png". No such file or directory.\n')

    def test_resampling_filters_by_number(self):
        with tempfile.TemporaryDirectory() as tmp:
            source, out = os.path.join(tmp, "red-blue.ppm"), os.path.join(tmp, "out.bmp")
            with open(source, "wb") as f:
                f.write(b"P6 2 1 255\n\xff\x00\x00\x00\x00\xff")

            def resized(*filter_number):
                run = tslt("resize", source, out, "4", "1", *filter_number)
                self.assertEqual((run.returncode, run.stderr), (0, ""), filter_number)
                with open(out, "rb") as f:
                    bmp = f.read()
                start = struct.unpack("<I", bmp[10:14])[0]
                return bmp[start:start + 12]

            red, blue = b"\x00\x00\xff", b"\xff\x00\x00"  # as BMP stores them
            self.assertEqual(resized("7"), red + red + blue + blue)  # the plain stretch
            self.assertNotEqual(resized(), red + red + blue + blue)  # Lanczos-3 mixes them
            self.assertEqual(resized(), resized("5"))
        for number in ("8", "-1"):
            run = tslt("resize", "no-such-file.png", "out.png", "4", "4", number)
            self.assertEqual((run.returncode, run.stderr), (1, f"Unknown resampling filter {number}.\n"))

    @unittest.skipUnless(os.path.exists("/dev/full"), "needs /dev/full")
    def test_output_that_cannot_be_written_is_a_failure(self):
        for args in (("mask",), ("--help",), ("--version",)):
            with open("/dev/full", "w") as full:
                run = tslt(*args, stdout=full)
            self.assertEqual(run.returncode, 1, args)
            self.assertIn("Cannot write to standard output", run.stderr, args)


def write_ppm(path, rows):
    """A P6 picture from rows of (red, green, blue)."""
    with open(path, "wb") as f:
        f.write(b"P6 %d %d 255\n" % (len(rows[0]), len(rows)))
        f.write(bytes(c for row in rows for pixel in row for c in pixel))


def bmp_rows(path):
    """The rows of a 24-bit BMP file, top row first, as (red, green, blue)."""
    with open(path, "rb") as f:
        bmp = f.read()
    start, width, height, bits = (*struct.unpack("<IIi", bmp[10:14] + bmp[18:26]), struct.unpack("<H", bmp[28:30])[0])
    assert bits == 24, f"{path} has {bits} bits per pixel"
    stride = (3 * width + 3) // 4 * 4
    rows = []
    for y in range(abs(height)):
        row = bmp[start + y * stride:start + y * stride + 3 * width]
        rows.append([(row[i + 2], row[i + 1], row[i]) for i in range(0, 3 * width, 3)])
    return rows[::-1] if height > 0 else rows


class Redact(unittest.TestCase):
    WHITE, RED, BLUE = (255, 255, 255), (255, 0, 0), (0, 0, 255)

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        # 6 x 4, white, a red secret at (2, 1) of 2 x 2 and a blue pixel at the top-left.
        self.rows = [[self.WHITE] * 6 for _ in range(4)]
        for y in (1, 2):
            for x in (2, 3):
                self.rows[y][x] = self.RED
        self.rows[0][0] = self.BLUE
        write_ppm(self.path("in.ppm"), self.rows)

    def tearDown(self):
        self.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def redacted(self, source, *rect, out="out.bmp"):
        run = tslt("redact", self.path(source), self.path(out), *map(str, rect))
        self.assertEqual((run.returncode, run.stdout, run.stderr), (0, "", ""), rect)
        return bmp_rows(self.path(out))

    def expect(self, rows, part, colour):
        left, top, right, bottom = part
        for y, row in enumerate(rows):
            for x, pixel in enumerate(row):
                inside = left <= x < right and top <= y < bottom
                self.assertEqual(pixel, colour if inside else self.rows[y][x], (x, y))

    def test_the_rectangle_takes_the_colour_around_it_edge_to_edge(self):
        self.expect(self.redacted("in.ppm", 2, 1, 2, 2), (2, 1, 4, 3), self.WHITE)
        # Clipped to the picture: only (0, 0) to (2, 2) lies on it, the blue pixel with it.
        self.expect(self.redacted("in.ppm", -1, -1, 3, 3), (0, 0, 2, 2), self.WHITE)
        # Nothing around the whole picture: black.
        self.expect(self.redacted("in.ppm", 0, 0, 6, 4), (0, 0, 6, 4), (0, 0, 0))

    def test_pictures_that_differ_only_inside_come_out_the_same(self):
        other = [row[:] for row in self.rows]
        for y in (1, 2):
            for x in (2, 3):
                other[y][x] = (x * 40, y * 90, 7)
        write_ppm(self.path("other.ppm"), other)
        self.redacted("in.ppm", 2, 1, 2, 2, out="a.bmp")
        self.redacted("other.ppm", 2, 1, 2, 2, out="b.bmp")
        with open(self.path("a.bmp"), "rb") as a, open(self.path("b.bmp"), "rb") as b:
            self.assertEqual(a.read(), b.read())

    def test_a_rectangle_wholly_outside_changes_and_writes_nothing(self):
        for rect in ((6, 0, 2, 2), (-3, 1, 3, 1), (0, 4, 6, 9)):
            run = tslt("redact", self.path("in.ppm"), self.path("out.bmp"), *map(str, rect))
            self.assertEqual((run.returncode, run.stdout), (1, ""), rect)
            self.assertIn("lies outside the 6 x 4 picture: nothing redacted or written.", run.stderr, rect)
            self.assertFalse(os.path.exists(self.path("out.bmp")), rect)


class ConvertIntoFolder(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        for name, size, colour in (("a.pcx", "4x3", "red"), ("b.tga", "5x2", "blue"), ("sub/a.gif", "6x6", "lime")):
            os.makedirs(os.path.dirname(self.path(name)), exist_ok=True)
            subprocess.run(["convert", "-size", size, "xc:" + colour, self.path(name)], check=True)
        with open(self.path("broken.psd"), "wb") as f:
            f.write(b"8BPS" + bytes(10))
        os.mkdir(self.path("out"))

    def tearDown(self):
        self.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def test_one_failing_input_does_not_stop_the_others(self):
        run = tslt("convert", "a.pcx", "broken.psd", "missing.tga", "b.tga", "out/", "png", cwd=self.dir)
        self.assertEqual((run.returncode, run.stdout), (1, ""))
        lines = run.stderr.splitlines()
        self.assertEqual(len(lines), 3, run.stderr)
        self.assertTrue(lines[0].startswith("broken.psd: "), lines)
        self.assertEqual(lines[1], 'missing.tga: Cannot open file "missing.tga". No such file or directory.')
        self.assertEqual(lines[2], "2 of 4 files not converted.")
        self.assertEqual(sorted(os.listdir(self.path("out"))), ["a.png", "b.png"])
        self.assertEqual(png_size(self.path("out/a.png")), (4, 3))
        self.assertEqual(png_size(self.path("out/b.png")), (5, 2))

    def test_all_converted_is_silent_success(self):
        run = tslt("convert", self.path("a.pcx"), self.path("b.tga"), self.path("out"), ".bmp")
        self.assertEqual((run.returncode, run.stdout, run.stderr), (0, "", ""))
        for name in ("a.bmp", "b.bmp"):
            with open(self.path("out/" + name), "rb") as f:
                self.assertEqual(f.read(2), b"BM")

    def test_a_second_input_of_the_same_name_does_not_replace_the_first(self):
        run = tslt("convert", "a.pcx", "sub/a.gif", "out", "png", cwd=self.dir)
        self.assertEqual(run.returncode, 1)
        self.assertIn("sub/a.gif: out/a.png is already the output of a.pcx.", run.stderr)
        self.assertEqual(png_size(self.path("out/a.png")), (4, 3))

    def test_a_missing_folder_fails_every_input(self):
        run = tslt("convert", "a.pcx", "b.tga", "nowhere", "png", cwd=self.dir)
        self.assertEqual(run.returncode, 1)
        self.assertIn('a.pcx: Cannot create file "nowhere/a.png".', run.stderr)
        self.assertIn("2 of 2 files not converted.", run.stderr)

    def test_one_input_and_output_keeps_its_old_form(self):
        run = tslt("convert", "b.tga", "out/picture.png", cwd=self.dir)
        self.assertEqual((run.returncode, run.stdout, run.stderr), (0, "", ""))
        self.assertEqual(png_size(self.path("out/picture.png")), (5, 2))


if __name__ == "__main__":
    TSLT, VERSION = os.path.abspath(sys.argv[1]), sys.argv[2]
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
