#!/usr/bin/env python3
"""Checks what a built tessellite.exe promises Windows, read from the file itself.

    check_executables.py --version X.Y.Z [--i686 EXE]... [--x86_64 EXE]...

For every program: the machine matches the architecture it is given for;
large-address-aware; ASLR (DYNAMIC_BASE) with a base relocation table that is
really there (older mingw linkers dropped it from executables, which leaves
the flag without effect); DEP (NX_COMPAT); on x86_64 high-entropy ASLR; a
version resource holding the version (fixed part and the strings Windows shows
in the file's properties: ProductName "Tessellite", ProductVersion,
FileVersion and a FileDescription). Prints each problem and exits 1 if there
is any, 2 on a wrong command line.
"""
import argparse
import struct
import sys

MACHINES = {"i686": (0x014C, 0x10B), "x86_64": (0x8664, 0x20B)}  # machine, optional-header magic

FILE_RELOCS_STRIPPED = 0x0001
FILE_LARGE_ADDRESS_AWARE = 0x0020
DLL_HIGH_ENTROPY_VA = 0x0020
DLL_DYNAMIC_BASE = 0x0040
DLL_NX_COMPAT = 0x0100

DIR_RESOURCE = 2
DIR_BASERELOC = 5
RT_VERSION = 16
FIXED_FILE_INFO_SIGNATURE = 0xFEEF04BD


class Malformed(Exception):
    pass


def unpack(fmt, data, offset):
    if offset < 0 or offset + struct.calcsize(fmt) > len(data):
        raise Malformed(f"truncated at offset {offset:#x}")
    return struct.unpack_from(fmt, data, offset)


class PeImage:
    """The headers of a PE file and where they lie in it (offsets for tests)."""

    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise Malformed("no MZ header")
        (pe,) = unpack("<I", data, 0x3C)
        if data[pe:pe + 4] != b"PE\0\0":
            raise Malformed("no PE signature")
        file_header = pe + 4
        self.machine, sections, _, _, _, optional_size, self.characteristics = unpack(
            "<HHIIIHH", data, file_header)
        self.characteristics_offset = file_header + 18
        optional = file_header + 20
        (self.magic,) = unpack("<H", data, optional)
        self.dll_characteristics_offset = optional + 70
        (self.dll_characteristics,) = unpack("<H", data, self.dll_characteristics_offset)
        directories = optional + (92 if self.magic == 0x10B else 108)  # NumberOfRvaAndSizes
        (count,) = unpack("<I", data, directories)
        self.directories_offset = directories + 4
        self.directories = [unpack("<II", data, self.directories_offset + 8 * i) for i in range(min(count, 16))]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            va, raw_size, raw_ptr = unpack("<III", data, table + 40 * i + 12)
            self.sections.append((va, raw_ptr, raw_size))

    def directory(self, index):
        return self.directories[index] if index < len(self.directories) else (0, 0)

    def offset_of(self, rva, size=0):
        for va, raw_ptr, raw_size in self.sections:
            if va <= rva and rva + size <= va + raw_size:
                return raw_ptr + rva - va
        raise Malformed(f"address {rva:#x} (+{size}) lies in no section's file data")

    def version_resource(self):
        """(file offset, size) of the first RT_VERSION resource, or None."""
        rva, size = self.directory(DIR_RESOURCE)
        if not size:
            return None
        root = self.offset_of(rva)

        def entries(table):
            named, ids = unpack("<HH", self.data, table + 12)
            for i in range(named + ids):
                yield unpack("<II", self.data, table + 16 + 8 * i)

        def subdirectory(target):
            if not target & 0x80000000:
                raise Malformed("resource tree: data where a directory belongs")
            return root + (target & 0x7FFFFFFF)

        for type_id, ids in entries(root):
            if type_id != RT_VERSION:
                continue
            for _, languages in entries(subdirectory(ids)):
                for _, leaf in entries(subdirectory(languages)):
                    if leaf & 0x80000000:
                        raise Malformed("resource tree: a directory where data belongs")
                    data_rva, data_size = unpack("<II", self.data, root + leaf)
                    return self.offset_of(data_rva, data_size), data_size
        return None


def align4(n):
    return (n + 3) & ~3


def parse_version_node(blob, offset=0):
    """One node of a VS_VERSIONINFO tree: (key, value bytes, text?, children), length."""
    length, value_length, text = unpack("<HHH", blob, offset)
    end = offset + length
    if length < 6 or end > len(blob):
        raise Malformed(f"version resource: bad node length {length} at {offset:#x}")
    key_end = offset + 6
    while blob[key_end:key_end + 2] != b"\0\0":
        key_end += 2
        if key_end >= end:
            raise Malformed("version resource: key without end")
    key = blob[offset + 6:key_end].decode("utf-16-le")
    position = align4(key_end + 2)
    value_bytes = value_length * (2 if text else 1)  # text lengths count characters
    value = blob[position:min(position + value_bytes, end)]
    position = align4(position + value_bytes)
    children = []
    while position < end:
        child, child_length = parse_version_node(blob, position)
        children.append(child)
        position = align4(position + child_length)
    return (key, value, bool(text), children), length


def version_strings(root):
    """The StringFileInfo values of every string table, by name."""
    strings = {}
    for key, _, _, tables in root[3]:
        if key != "StringFileInfo":
            continue
        for _, _, _, values in tables:
            for name, value, _, _ in values:
                strings[name] = value.decode("utf-16-le").rstrip("\0")
    return strings


def version_problems(blob, version):
    root, _ = parse_version_node(blob)
    key, fixed, _, _ = root
    if key != "VS_VERSION_INFO":
        return [f"version resource: key '{key}' instead of VS_VERSION_INFO"]
    problems = []
    parts = [int(p) for p in version.split(".")] + [0]
    want_ms, want_ls = parts[0] << 16 | parts[1], parts[2] << 16 | parts[3]
    if len(fixed) < 52 or unpack("<I", fixed, 0)[0] != FIXED_FILE_INFO_SIGNATURE:
        problems.append("version resource: no VS_FIXEDFILEINFO")
    else:
        file_ms, file_ls, product_ms, product_ls = unpack("<IIII", fixed, 8)
        if (file_ms, file_ls) != (want_ms, want_ls):
            problems.append(f"version resource: FILEVERSION {file_ms >> 16}.{file_ms & 0xFFFF}."
                            f"{file_ls >> 16}.{file_ls & 0xFFFF}, not {version}.0")
        if (product_ms, product_ls) != (want_ms, want_ls):
            problems.append("version resource: PRODUCTVERSION is not " + version)
    strings = version_strings(root)
    for name, want in (("ProductName", "Tessellite"), ("ProductVersion", version), ("FileVersion", version)):
        if strings.get(name) != want:
            problems.append(f"version resource: {name} is {strings.get(name)!r}, not {want!r}")
    if not strings.get("FileDescription"):
        problems.append("version resource: no FileDescription")
    return problems


def problems_of(data, arch, version):
    """Every broken promise of one program, as readable lines."""
    try:
        image = PeImage(data)
        machine, magic = MACHINES[arch]
        if (image.machine, image.magic) != (machine, magic):
            return [f"machine {image.machine:#06x} / optional header {image.magic:#x}, not {arch}"]
        problems = []
        if not image.characteristics & FILE_LARGE_ADDRESS_AWARE:
            problems.append("not large-address-aware")
        wanted = [(DLL_DYNAMIC_BASE, "DYNAMIC_BASE (ASLR)"), (DLL_NX_COMPAT, "NX_COMPAT (DEP)")]
        if arch == "x86_64":
            wanted.append((DLL_HIGH_ENTROPY_VA, "HIGH_ENTROPY_VA (high-entropy ASLR)"))
        problems += [f"no {name}" for flag, name in wanted if not image.dll_characteristics & flag]
        reloc_rva, reloc_size = image.directory(DIR_BASERELOC)
        if image.characteristics & FILE_RELOCS_STRIPPED or not reloc_size:
            problems.append("no base relocation table: ASLR cannot move the program")
        else:
            image.offset_of(reloc_rva, reloc_size)
        resource = image.version_resource()
        if resource:
            start, size = resource
            problems += version_problems(data[start:start + size], version)
        else:
            problems.append("no version resource")
        return problems
    except Malformed as error:
        return [f"unreadable: {error}"]


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--version", required=True, help="the release number the resources must hold")
    for arch in MACHINES:
        parser.add_argument("--" + arch, action="append", default=[], metavar="EXE")
    args = parser.parse_args(argv)
    files = [(arch, name) for arch in MACHINES for name in getattr(args, arch)]
    if not files:
        parser.error("no program to check")
    failed = False
    for arch, name in files:
        with open(name, "rb") as f:
            problems = problems_of(f.read(), arch, args.version)
        for problem in problems:
            print(f"{name}: {problem}", file=sys.stderr)
        if not problems:
            print(f"{name}: {arch}, large-address-aware, ASLR with relocations, DEP"
                  f"{', high-entropy ASLR' if arch == 'x86_64' else ''}, version {args.version}")
        failed |= bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
