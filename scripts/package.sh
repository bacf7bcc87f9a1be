#!/usr/bin/env bash
# Makes the release users download: dist/tessellite-<version>-windows.zip.
#
#   scripts/package.sh
#
# Installs what is missing, builds the Release programs of the win32 and win64
# trees (scripts/build_common.sh) and zips, stripped:
#   tessellite.exe            the 32-bit program, the one users run
#   x64/tessellite.exe        the 64-bit program
#   README.txt                for users (packaging/README.txt)
#   THIRD-PARTY-NOTICES.txt   licences of everything linked in, assembled from
#                             the Debian packages the link maps trace it to
# Both programs are checked first (scripts/check_executables.py): flags,
# relocations and the version resource, as the stripped files hold them.
# The version is the one project() sets in CMakeLists.txt.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
export TSL_ROOT=$ROOT
# shellcheck source=build_common.sh
source "$ROOT/scripts/build_common.sh"

log() { printf '[package] %s\n' "$*" >&2; }

bash scripts/install_packages.sh >&2
TSL_DEPS_PREFIX_I686=$(bash scripts/build_mingw_deps.sh i686)
TSL_DEPS_PREFIX_X86_64=$(bash scripts/build_mingw_deps.sh x86_64)
export TSL_DEPS_PREFIX_I686 TSL_DEPS_PREFIX_X86_64

for tree in win32 win64; do
  log "building build/$tree"
  tsl_configure "$tree" >/dev/null
  tsl_build "$tree" --target tessellite >&2
done

VERSION=$(tsl_version win32)
[[ $VERSION =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { log "no version in build/win32/CMakeCache.txt"; exit 1; }
if [[ -n $(git status --porcelain 2>/dev/null) ]]; then
  log "warning: the worktree has uncommitted changes; they are in this package"
fi

ZIP=dist/tessellite-$VERSION-windows.zip
STAGE=$(mktemp -d "${TMPDIR:-/tmp}/tessellite-package.XXXXXX")
trap 'rm -rf "$STAGE" "$ZIP.tmp"' EXIT
mkdir "$STAGE/x64"
i686-w64-mingw32-strip -o "$STAGE/tessellite.exe" build/win32/tessellite.exe
x86_64-w64-mingw32-strip -o "$STAGE/x64/tessellite.exe" build/win64/tessellite.exe
python3 scripts/check_executables.py --version "$VERSION" \
  --i686 "$STAGE/tessellite.exe" --x86_64 "$STAGE/x64/tessellite.exe" >&2

# CRLF line ends: Notepad before Windows 10 shows nothing else as lines.
sed -e "s/@VERSION@/$VERSION/" -e 's/$/\r/' packaging/README.txt >"$STAGE/README.txt"
log "tracing what the programs link"
python3 scripts/third_party_notices.py "$STAGE/THIRD-PARTY-NOTICES.txt" \
  "build/win32/tessellite.map:$TSL_DEPS_PREFIX_I686" "build/win64/tessellite.map:$TSL_DEPS_PREFIX_X86_64"

# Entries in a fixed order with the time of the last commit, so that the same
# programs give the same zip.
mkdir -p dist
STAMP=$(git log -1 --format=%ct 2>/dev/null || date +%s)
python3 scripts/release_zip.py "$STAGE" "$ZIP.tmp" "$STAMP" \
  tessellite.exe x64/tessellite.exe README.txt THIRD-PARTY-NOTICES.txt
mv "$ZIP.tmp" "$ZIP"
python3 -m zipfile -l "$ZIP"
echo "$ZIP: $(stat -c %s "$ZIP") bytes"
