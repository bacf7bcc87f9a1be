#!/usr/bin/env python3
"""Every #include in src/ goes one way between the layers.

    layers_test.py SRC_DIR

platform is below pixels, pixels below codecs, codecs below image, image
below capture and clipboard_files (which do not use each other), and those
below app. A folder's portable part never uses a win/ folder's; a win/ folder
may use its own folder's portable part and the win/ parts of the layers below.
tslt uses anything but the win/ folders and app. The one edge upward is the
design's: the command handlers of each subsystem are methods of TForm1 and
live in its win/ folder, so its .cpp files there may include the main form's
header.
"""
import os
import re
import sys
import tempfile
import unittest

LEVELS = {"platform": 0, "pixels": 1, "codecs": 2, "image": 3, "capture": 4, "clipboard_files": 4, "app": 5}
MAIN_FORM = "app/win/main_form.h"
# Made by the build, not kept in src/.
GENERATED = {"tsl_version.h"}
SOURCE_SUFFIXES = (".h", ".cpp", ".rc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def part(path):
    """(folder, is_win) of a path relative to src/, e.g. ("capture", True)."""
    pieces = path.split("/")
    return pieces[0], len(pieces) > 2 and pieces[1] == "win"


def rule_broken(source, header):
    """Why source (relative to src/) may not include header, or None."""
    folder, win = part(source)
    to_folder, to_win = part(header)
    if folder == "tslt":
        if to_win or to_folder == "app":
            return "tslt uses no win/ folder and not app"
        return None
    if to_folder not in LEVELS:
        return f"{folder} may not use {to_folder}"
    if to_win and not win:
        return f"the portable part of {folder} may not use a win/ folder"
    if to_folder == folder:
        return None
    if LEVELS[to_folder] < LEVELS[folder]:
        return None
    handler_file = win and source.endswith(".cpp") and folder in ("image", "capture", "clipboard_files")
    if header == MAIN_FORM and handler_file:
        return None
    if LEVELS[to_folder] == LEVELS[folder]:
        return f"{folder} and {to_folder} do not use each other"
    return f"{folder} is below {to_folder}"


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1), match.group(2)


def violations(src):
    """Every include in src that breaks a rule, as printable lines."""
    found, checked = [], 0
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(root, name)
            source = os.path.relpath(path, src).replace(os.sep, "/")
            for number, kind, text in includes(path):
                beside = os.path.normpath(os.path.join(root, text))
                if kind == '"' and os.path.isfile(beside):
                    header = os.path.relpath(beside, src).replace(os.sep, "/")
                elif os.path.isfile(os.path.join(src, text)):
                    header = os.path.normpath(text).replace(os.sep, "/")
                elif kind == '"' and text not in GENERATED:
                    found.append(f"src/{source}:{number}: #include \"{text}\": no such file in src/")
                    continue
                else:
                    continue  # a system or library header, or one the build makes
                checked += 1
                if header.startswith("../"):
                    found.append(f"src/{source}:{number}: #include \"{text}\": outside src/")
                    continue
                why = rule_broken(source, header)
                if why:
                    found.append(f"src/{source}:{number}: #include \"{text}\": {why}")
    return sorted(found), checked


class RepositoryLayers(unittest.TestCase):
    def test_every_include_goes_one_way(self):
        found, checked = violations(SRC)
        self.assertGreater(checked, 100, "the includes of src/ were not found")
        if found:
            self.fail("includes against the layers:\n" + "\n".join(found))


class Rules(unittest.TestCase):
    """The checker on a made-up tree: it catches each kind of wrong edge."""

    CASES = [
        # (file, its include, expected reason or None)
        ("platform/bitmap.cpp", "codecs/bmp.h", "platform is below codecs"),
        ("platform/pixel_rows.cpp", "pixels/orientation.h", "platform is below pixels"),
        ("pixels/floyd_steinberg.cpp", "codecs/decoders.h", "pixels is below codecs"),
        ("pixels/orientation.cpp", "image/bitmapstuff.h", "pixels is below image"),
        ("platform/win/forms.cpp", "image/display_rect.h", "platform is below image"),
        ("codecs/png.cpp", "image/bitmapstuff.h", "codecs is below image"),
        ("image/bitmapstuff.cpp", "capture/crop_rect.h", "image is below capture"),
        ("capture/crop_rect.cpp", "clipboard_files/save_graphic.h", "capture and clipboard_files do not use each other"),
        ("clipboard_files/win/clip_note.cpp", "capture/win/screen_capture.h",
         "clipboard_files and capture do not use each other"),
        ("image/bitmapstuff.cpp", "image/win/image_rect.h", "the portable part of image may not use a win/ folder"),
        ("capture/blend_onto.cpp", "platform/win/gdi.h", "the portable part of capture may not use a win/ folder"),
        ("image/win/image_rect.h", "app/win/main_form.h", "image is below app"),
        ("capture/win/hidden.h", "app/win/main_form.h", "capture is below app"),
        ("capture/win/grab.cpp", "app/win/commands.h", "capture is below app"),
        ("platform/win/forms.cpp", "app/win/main_form.h", "platform is below app"),
        ("tslt/main.cpp", "app/settings_format.h", "tslt uses no win/ folder and not app"),
        ("tslt/main.cpp", "platform/win/gdi.h", "tslt uses no win/ folder and not app"),
        ("app/win/main_form.cpp", "tslt/command.h", "app may not use tslt"),
        # Allowed.
        ("capture/win/grab.cpp", "app/win/main_form.h", None),
        ("image/win/edit_commands.cpp", "app/win/main_form.h", None),
        ("capture/win/grab.cpp", "capture/crop_rect.h", None),
        ("capture/win/grab.cpp", "platform/win/gdi.h", None),
        ("app/win/main_form.cpp", "clipboard_files/win/clip_note.h", None),
        ("app/settings_format.cpp", "platform/menus.h", None),
        ("image/bitmapstuff.cpp", "codecs/decoded_graphic.h", None),
        ("image/pixel_filters.cpp", "pixels/orientation.h", None),
        ("codecs/gif_encoder.cpp", "pixels/octree_quantizer.h", None),
        ("pixels/orientation.cpp", "platform/two_threads.h", None),
        ("tslt/main.cpp", "capture/blend_onto.h", None),
    ]

    def test_each_kind_of_edge(self):
        for source, header, expected in self.CASES:
            self.assertEqual(rule_broken(source, header), expected, (source, header))

    def test_a_tree_is_read_as_the_compiler_reads_it(self):
        files = {
            "platform/bitmap.cpp": '#include "platform/graphics.h"\n#include <vector>\n  #  include "codecs/bmp.h"\n',
            "platform/graphics.h": "#pragma once\n",
            "codecs/bmp.h": '#include "byte_reader.h"\n',  # beside the file
            "codecs/byte_reader.h": '#include "../image/resample.h"\n',
            "image/resample.h": '#include "missing.h"\n#include "tsl_version.h"\n',
        }
        with tempfile.TemporaryDirectory() as src:
            for name, text in files.items():
                os.makedirs(os.path.join(src, os.path.dirname(name)), exist_ok=True)
                with open(os.path.join(src, name), "w") as f:
                    f.write(text)
            found, checked = violations(src)
        self.assertEqual(checked, 4)
        self.assertEqual(found, [
            'src/codecs/byte_reader.h:1: #include "../image/resample.h": codecs is below image',
            'src/image/resample.h:1: #include "missing.h": no such file in src/',
            'src/platform/bitmap.cpp:3: #include "codecs/bmp.h": platform is below codecs',
        ])


if __name__ == "__main__":
    SRC = os.path.abspath(sys.argv.pop(1))
    unittest.main()
