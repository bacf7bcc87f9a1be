#!/usr/bin/env python3
"""The built programs keep what they promise Windows, and the checker that says
so notices each promise broken in a copy of them.

    check_executables_test.py VERSION I686_EXE X86_64_EXE
"""
import os
import struct
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import check_executables as pe  # noqa: E402

VERSION = None
PROGRAMS = {}  # arch -> file contents


def clear_bits(offset, mask):
    def mutate(data, image):
        (value,) = struct.unpack_from("<H", data, offset(image))
        struct.pack_into("<H", data, offset(image), value & ~mask)
    return mutate


def set_bits(offset, mask):
    def mutate(data, image):
        (value,) = struct.unpack_from("<H", data, offset(image))
        struct.pack_into("<H", data, offset(image), value | mask)
    return mutate


def drop_relocations(data, image):
    struct.pack_into("<II", data, image.directories_offset + 8 * pe.DIR_BASERELOC, 0, 0)


def replace_in_version_resource(old, new):
    def mutate(data, image):
        start, size = image.version_resource()
        blob = bytes(data[start:start + size])
        assert old in blob, "the resource does not hold what the test changes"
        data[start:start + size] = blob.replace(old, new)
    return mutate


def other_version(version):
    return ".".join(str(int(part) + 1) for part in version.split("."))


def fixed_version_bytes(version):
    major, minor, patch = (int(part) for part in version.split("."))
    return struct.pack("<II", major << 16 | minor, patch << 16)


class Programs(unittest.TestCase):
    def test_built_programs_keep_their_promises(self):
        for arch, data in PROGRAMS.items():
            self.assertEqual(pe.problems_of(data, arch, VERSION), [], arch)

    def test_each_broken_promise_is_found(self):
        characteristics = lambda image: image.characteristics_offset  # noqa: E731
        dll = lambda image: image.dll_characteristics_offset  # noqa: E731
        text = lambda s: s.encode("utf-16-le")  # noqa: E731
        cases = [
            ("large address", clear_bits(characteristics, pe.FILE_LARGE_ADDRESS_AWARE), "not large-address-aware"),
            ("ASLR", clear_bits(dll, pe.DLL_DYNAMIC_BASE), "no DYNAMIC_BASE"),
            ("DEP", clear_bits(dll, pe.DLL_NX_COMPAT), "no NX_COMPAT"),
            ("relocation table", drop_relocations, "no base relocation table"),
            ("relocations stripped", set_bits(characteristics, pe.FILE_RELOCS_STRIPPED), "no base relocation table"),
            ("version strings", replace_in_version_resource(text(VERSION), text(other_version(VERSION))),
             f"ProductVersion is '{other_version(VERSION)}'"),
            ("fixed version", replace_in_version_resource(fixed_version_bytes(VERSION),
                                                          fixed_version_bytes(other_version(VERSION))),
             "FILEVERSION"),
            ("product name", replace_in_version_resource(text("Tessellite\0"), text("Tessellitf\0")),
             "ProductName is 'Tessellitf'"),
        ]
        for arch, original in PROGRAMS.items():
            arch_cases = cases + ([("high-entropy ASLR", clear_bits(dll, pe.DLL_HIGH_ENTROPY_VA), "no HIGH_ENTROPY_VA")]
                                  if arch == "x86_64" else [])
            for name, mutate, expected in arch_cases:
                with self.subTest(arch=arch, broken=name):
                    data = bytearray(original)
                    mutate(data, pe.PeImage(bytes(data)))
                    problems = pe.problems_of(bytes(data), arch, VERSION)
                    self.assertTrue(any(expected in problem for problem in problems), problems)

    def test_the_wrong_architecture_or_a_cut_file_is_refused(self):
        i686, x86_64 = PROGRAMS["i686"], PROGRAMS["x86_64"]
        self.assertIn("not x86_64", pe.problems_of(i686, "x86_64", VERSION)[0])
        self.assertIn("not i686", pe.problems_of(x86_64, "i686", VERSION)[0])
        self.assertIn("unreadable", pe.problems_of(x86_64[:200], "x86_64", VERSION)[0])


if __name__ == "__main__":
    VERSION = sys.argv[1]
    for arch, name in (("i686", sys.argv[2]), ("x86_64", sys.argv[3])):
        with open(name, "rb") as f:
            PROGRAMS[arch] = f.read()
    unittest.main(argv=sys.argv[:1] + sys.argv[4:], verbosity=2)
