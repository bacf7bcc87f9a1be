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
            for command in ("convert", "info", "resize", "blend"):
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
