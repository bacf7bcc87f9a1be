#!/usr/bin/python3
"""Writes the release zip: the given entries from a staging folder, in the
order given, each dated at one time (the last commit's), so that the same
programs give the same zip.

    release_zip.py STAGE OUT.zip UNIX_TIME ENTRY...
"""
import os
import sys
import time
import zipfile


def main():
    if len(sys.argv) < 5 or not sys.argv[3].isdigit():
        sys.exit(__doc__)
    stage, out, stamp, names = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for name in names:
            info = zipfile.ZipInfo(name, time.gmtime(stamp)[:6])
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            with open(os.path.join(stage, name), "rb") as f:
                z.writestr(info, f.read(), compresslevel=9)


if __name__ == "__main__":
    main()
