#!/usr/bin/env python3
"""Writes THIRD-PARTY-NOTICES.txt for the release from what the programs link.

    third_party_notices.py OUT MAP:PREFIX...

MAP is a program's link map (ld -Map), PREFIX the dependency prefix of
scripts/build_mingw_deps.sh it was linked against. Every archive member and
object file the map shows linked in is traced to where it came from: our own
build tree; a library of the prefix, built from a Debian source package whose
version the prefix's stamp records; or a file of an installed Debian package.
The notices are that package's texts, copied as they are: for a source
package its debian/copyright and the upstream licence files, for an
installed package /usr/share/doc/<package>/copyright. Anything linked that
cannot be traced, or whose component has no entry below, is an error, so
nothing linked goes without its notice.
"""
import hashlib
import os
import re
import subprocess
import sys
import tempfile

# Libraries of the dependency prefix, by archive name: their source package.
PREFIX_ARCHIVES = {
    "libjpeg.a": "libjpeg-turbo",
    "libpng.a": "libpng1.6",
    "libpng16.a": "libpng1.6",
    "libopenjp2.a": "openjpeg2",
    "libtiff.a": "tiff",
    "libgif.a": "giflib",
    "libzstd.a": "libzstd",
    "libwebp.a": "libwebp",
    "libwebpdemux.a": "libwebp",
    "libdav1d.a": "dav1d",
}

# Components by Debian source package: the name users know, and for the
# source packages built here the upstream licence files besides debian/copyright.
COMPONENTS = {
    "libjpeg-turbo": ("libjpeg-turbo", ["LICENSE.md", "README.ijg"]),
    "libpng1.6": ("libpng", ["LICENSE"]),
    "openjpeg2": ("OpenJPEG", ["LICENSE"]),
    "tiff": ("libtiff", ["LICENSE.md"]),
    "giflib": ("giflib", ["COPYING"]),
    "libzstd": ("zstd", ["LICENSE"]),
    "libwebp": ("libwebp", ["COPYING", "PATENTS"]),
    "dav1d": ("dav1d", ["COPYING"]),
    "libz-mingw-w64": ("zlib", []),
    "mingw-w64": ("mingw-w64 runtime and winpthreads", []),
    "gcc-mingw-w64": ("GCC runtime libraries (libgcc, libstdc++)", []),
}

IJG_STATEMENT = re.compile(r"This software is based in part on the work of the Independent JPEG\s+Group\.")


def fail(message):
    sys.exit(f"third_party_notices: {message}")


def linked_inputs(map_file):
    """Paths of the archives with members linked in and of the object files loaded."""
    inputs = set()
    with open(map_file, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    try:
        members_end = lines.index("Discarded input sections")
    except ValueError:
        fail(f"{map_file}: not a link map")
    for line in lines[1:members_end]:
        match = re.match(r"(\S[^(]*)\(", line)
        if match:
            inputs.add(match.group(1))
    for line in lines[members_end:]:
        if line.startswith("LOAD ") and re.search(r"\.(o|obj|res)$", line):
            inputs.add(line[5:])
    base = os.path.dirname(os.path.abspath(map_file))
    return {os.path.realpath(os.path.join(base, path)) for path in inputs}, base


def dpkg_owner(path):
    run = subprocess.run(["dpkg-query", "-S", path], capture_output=True, text=True)
    if run.returncode != 0:
        fail(f"{path} is linked in but belongs to no installed package")
    package = run.stdout.split(":")[0].strip()
    source, version = subprocess.run(
        ["dpkg-query", "-W", "-f=${source:Package}\t${Version}", package],
        capture_output=True, text=True, check=True).stdout.split("\t")
    return package, source, version


def stamp_sources(prefix):
    """Source package -> "name_version" from the prefix's stamp file."""
    sources = {}
    with open(os.path.join(prefix, ".tessellite-deps-complete")) as f:
        for line in f:
            if line.startswith("source="):
                name_version = line.strip()[len("source="):]
                sources[name_version.split("_")[0]] = name_version
    return sources


class Notices:
    def __init__(self):
        self.components = {}  # source package -> {"versions", "packages", "linked", "texts"}

    def component(self, source):
        if source not in COMPONENTS:
            fail(f"{source} is linked in but has no entry in COMPONENTS: add its notices")
        return self.components.setdefault(source, {"packages": set(), "linked": set(), "texts": {}})

    def add_text(self, entry, label, text):
        digest = hashlib.sha256(text.encode()).hexdigest()
        entry["texts"].setdefault(digest, (label, text))

    def trace(self, map_file, prefix, unpacked):
        paths, build_dir = linked_inputs(map_file)
        prefix = os.path.realpath(prefix)
        sources = stamp_sources(prefix)
        for path in sorted(paths):
            if path.startswith(build_dir + os.sep):
                continue  # our own code
            if path.startswith(prefix + os.sep):
                name = os.path.basename(path)
                if name not in PREFIX_ARCHIVES:
                    fail(f"{path} is linked in but PREFIX_ARCHIVES does not say which source package built it")
                source = PREFIX_ARCHIVES[name]
                entry = self.component(source)
                entry["packages"].add("Debian source package " + sources[source].replace("_", " "))
                entry["linked"].add(name)
                tree = unpacked(sources[source])
                for relative in COMPONENTS[source][1] + ["debian/copyright"]:
                    file = os.path.join(tree, relative)
                    if not os.path.isfile(file):
                        fail(f"{sources[source]} has no {relative}")
                    with open(file, encoding="utf-8", errors="replace") as f:
                        self.add_text(entry, f"{source}: {relative}", f.read())
            else:
                package, source, version = dpkg_owner(path)
                entry = self.component(source)
                entry["packages"].add(f"Debian package {package} {version}")
                entry["linked"].add(os.path.basename(path))
                with open(f"/usr/share/doc/{package}/copyright", encoding="utf-8", errors="replace") as f:
                    self.add_text(entry, f"/usr/share/doc/{package}/copyright", f.read())

    def write(self, out):
        order = sorted(self.components, key=list(COMPONENTS).index)
        ijg = None
        for _, text in self.components.get("libjpeg-turbo", {"texts": {}})["texts"].values():
            ijg = ijg or IJG_STATEMENT.search(text)
        text = ("Third-party software in Tessellite\n\n"
                "The Tessellite programs (tessellite.exe and x64\\tessellite.exe) contain the\n"
                "following libraries, linked in statically. Their copyright notices and\n"
                "licences follow, copied from the Debian packages the programs were built\n"
                "from. Where a text refers to a file under /usr/share/common-licenses, it\n"
                "means the licence of that name as Debian ships it; the GNU licences are\n"
                "also published at https://www.gnu.org/licenses/.\n\n")
        if ijg:
            text += " ".join(ijg.group(0).split()) + "\n\n"
        for source in order:
            text += f"  - {COMPONENTS[source][0]}\n"
            text += "".join(f"      {package}\n" for package in sorted(self.components[source]["packages"]))
        for source in order:
            entry = self.components[source]
            rule = "=" * 78
            text += f"\n\n{rule}\n{COMPONENTS[source][0]}\n{rule}\nLinked in: {', '.join(sorted(entry['linked']))}\n"
            for label, body in entry["texts"].values():
                text += f"\n----- {label} -----\n\n{body.rstrip()}\n"
        # Notepad reads CRLF lines in every Windows version, and UTF-8 with a
        # byte-order mark.
        with open(out, "w", encoding="utf-8-sig", newline="\r\n") as f:
            f.write(text)
        for source in order:
            print(f"{COMPONENTS[source][0]}: {', '.join(sorted(self.components[source]['linked']))}", file=sys.stderr)


def main(argv):
    if len(argv) < 2 or any(":" not in pair for pair in argv[1:]):
        sys.exit(__doc__)
    notices = Notices()
    with tempfile.TemporaryDirectory() as work:
        trees = {}

        def unpacked(name_version, sources_dir):
            if name_version not in trees:
                dsc = os.path.join(sources_dir, name_version + ".dsc")
                if not os.path.isfile(dsc):
                    fail(f"no {dsc}: scripts/build_mingw_deps.sh downloads it")
                trees[name_version] = os.path.join(work, name_version)
                run = subprocess.run(["dpkg-source", "--no-copy", "-x", dsc, trees[name_version]],
                                     capture_output=True, text=True)
                if run.returncode != 0:
                    fail(f"dpkg-source could not unpack {dsc}:\n{run.stdout}{run.stderr}")
            return trees[name_version]

        for pair in argv[1:]:
            map_file, prefix = pair.split(":", 1)
            # The recipe keeps the downloaded sources beside its prefixes.
            sources_dir = os.path.join(os.path.dirname(os.path.realpath(prefix)), "sources")
            notices.trace(map_file, prefix, lambda nv: unpacked(nv, sources_dir))
    notices.write(argv[0])


if __name__ == "__main__":
    main(sys.argv[1:])
