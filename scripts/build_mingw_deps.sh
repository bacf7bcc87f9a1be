#!/usr/bin/env bash
# Builds the static image libraries Tessellite links on Windows, for one
# mingw-w64 architecture, from Debian bookworm's source packages (with Debian's
# patches applied):
#   libjpeg-turbo (SIMD), libpng1.6, openjpeg2, tiff (zlib + jpeg only), giflib,
#   libzstd (the undo list's packing), libwebp (decoding and demuxing) and
#   dav1d (AV1, with its assembly: the frames of AVIF files)
# zlib itself is Debian's libz-mingw-w64-dev.
#
# Usage: scripts/build_mingw_deps.sh x86_64|i686
# Prints the install prefix on stdout (everything else goes to stderr).
# Builds with TSL_JOBS jobs (default 2). The source packages are downloaded
# with apt-get source, whose deb-src entry scripts/install_packages.sh adds.
#
# The prefix is ${TSL_DEPS_CACHE:-~/.cache/tessellite-deps}/<arch>-<hash>, the
# hash covering this script and the toolchain files, so a changed recipe gets
# a fresh prefix and an unchanged one is reused. A prefix counts only once its
# stamp file exists; it is built in a temporary folder, staged beside the
# cache and renamed into place before the stamp is written.
set -euo pipefail

ARCH=${1:-}
case "$ARCH" in
  x86_64|i686) ;;
  *) echo "usage: $0 x86_64|i686" >&2; exit 2 ;;
esac

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TOOLCHAIN=$ROOT/cmake/toolchain-mingw-$ARCH.cmake
JOBS=${TSL_JOBS:-2}
TRIPLE=$ARCH-w64-mingw32
SYSROOT=/usr/$TRIPLE

log() { printf '[deps %s] %s\n' "$ARCH" "$*" >&2; }
sha() { sha256sum "$1" | cut -d' ' -f1; }

# Keep in step with cmake/toolchain-mingw-common.cmake, which derives the same
# default prefix.
HASH=$(printf '%s %s %s' "$(sha "$ROOT/scripts/build_mingw_deps.sh")" \
  "$(sha "$ROOT/cmake/toolchain-mingw-common.cmake")" "$(sha "$TOOLCHAIN")" |
  sha256sum | cut -c1-16)
CACHE=${TSL_DEPS_CACHE:-$HOME/.cache/tessellite-deps}
PREFIX=$CACHE/$ARCH-$HASH
STAMP=$PREFIX/.tessellite-deps-complete

if [[ -f $STAMP ]]; then
  log "up to date: $PREFIX"
  echo "$PREFIX"
  exit 0
fi

mkdir -p "$CACHE"
# One builder per prefix at a time; a second caller waits and then reuses it.
exec 9>"$CACHE/.lock-$ARCH-$HASH"
flock 9
if [[ -f $STAMP ]]; then
  log "built meanwhile: $PREFIX"
  echo "$PREFIX"
  exit 0
fi

for tool in "$TRIPLE-gcc-posix" "$TRIPLE-g++-posix" "$TRIPLE-ar" nasm cmake ninja meson dpkg-source; do
  command -v "$tool" >/dev/null || { log "missing $tool: run scripts/install_packages.sh"; exit 1; }
done
[[ -f $SYSROOT/lib/libz.a ]] || { log "missing $SYSROOT/lib/libz.a (libz-mingw-w64-dev)"; exit 1; }

START=$SECONDS
WORK=$(mktemp -d "${TMPDIR:-/tmp}/tsl-deps-$ARCH.XXXXXX")
STAGE=$CACHE/.stage-$ARCH-$HASH-$$
cleanup() { rm -rf "$WORK" "$STAGE"; }
trap cleanup EXIT

# ---------------------------------------------------------------- sources ---
PACKAGES=(libjpeg-turbo libpng1.6 openjpeg2 tiff giflib libzstd libwebp dav1d)
SRC=$CACHE/sources
mkdir -p "$SRC"

# apt's index of bookworm's source packages, which scripts/install_packages.sh
# sets up (a deb-src entry and an update).
have_sources_index() { compgen -G '/var/lib/apt/lists/*bookworm_main_source_Sources*' >/dev/null; }

need_download=()
for pkg in "${PACKAGES[@]}"; do
  compgen -G "$SRC/${pkg}_*.dsc" >/dev/null || need_download+=("$pkg")
done
if ((${#need_download[@]})); then
  if ! have_sources_index; then
    log "apt has no index of bookworm's source packages: run scripts/install_packages.sh"
    exit 1
  fi
  log "downloading sources: ${need_download[*]}"
  for pkg in "${need_download[@]}"; do
    # "/bookworm": the release's own version, not a security update.
    (cd "$SRC" && apt-get source -qq --download-only "$pkg/bookworm" </dev/null) >&2 2>"$WORK/download-$pkg.log" || {
      cat "$WORK/download-$pkg.log" >&2; exit 1; }
  done
fi

VERSIONS=()
for pkg in "${PACKAGES[@]}"; do
  dsc=$(ls "$SRC/${pkg}"_*.dsc | sort -V | tail -n1)
  VERSIONS+=("$(basename "$dsc" .dsc)")
  dpkg-source --no-copy -x "$dsc" "$WORK/src-$pkg" >"$WORK/extract-$pkg.log" 2>&1 || {
    cat "$WORK/extract-$pkg.log" >&2; exit 1; }
done
log "sources: ${VERSIONS[*]}"

# ------------------------------------------------------------------ build ---
# Same floating-point rules as the project (cmake/Flags.cmake); the i686
# toolchain file adds -msse2 -mfpmath=sse through CMAKE_<LANG>_FLAGS_INIT.
export CFLAGS="-ffp-contract=off"
export CXXFLAGS="-ffp-contract=off"
# pkg-config finds only what this recipe built, never the machine's own libraries.
export PKG_CONFIG_LIBDIR=$STAGE/lib/pkgconfig

ZLIB_ARGS=(-DZLIB_LIBRARY="$SYSROOT/lib/libz.a" -DZLIB_INCLUDE_DIR="$SYSROOT/include")
COMMON=(
  -G Ninja
  -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN"
  -DTSL_DEPS_PREFIX="$STAGE"
  -DCMAKE_INSTALL_PREFIX="$STAGE"
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=OFF
  -Wno-dev
)

cmake_build() { # name srcdir cmake-args...
  local name=$1 src=$2; shift 2
  local t0=$SECONDS bld=$WORK/build-$name logf=$WORK/$name.log
  log "building $name"
  if ! { cmake -S "$src" -B "$bld" "${COMMON[@]}" "$@" &&
         cmake --build "$bld" -j "$JOBS" &&
         cmake --install "$bld"; } >"$logf" 2>&1; then
    log "FAILED: $name (last lines of $logf):"
    tail -n 60 "$logf" >&2
    exit 1
  fi
  log "built $name in $((SECONDS - t0)) s"
}

cmake_build libjpeg-turbo "$WORK/src-libjpeg-turbo" \
  -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=ON -DREQUIRE_SIMD=ON \
  -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF

cmake_build libpng "$WORK/src-libpng1.6" "${ZLIB_ARGS[@]}" \
  -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DPNG_FRAMEWORK=OFF -DSKIP_INSTALL_PROGRAMS=ON

cmake_build openjpeg "$WORK/src-openjpeg2" \
  -DBUILD_STATIC_LIBS=ON -DBUILD_CODEC=OFF -DBUILD_TESTING=OFF -DBUILD_DOC=OFF \
  -DBUILD_JPIP=OFF -DBUILD_JAVA=OFF -DBUILD_THIRDPARTY=OFF

cmake_build tiff "$WORK/src-tiff" "${ZLIB_ARGS[@]}" \
  -DJPEG_INCLUDE_DIR="$STAGE/include" -DJPEG_LIBRARY="$STAGE/lib/libjpeg.a" \
  -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF \
  -Dtiff-deprecated=OFF -Dtiff-opengl=OFF -Dcxx=OFF \
  -Dzlib=ON -Djpeg=ON -Dold-jpeg=ON -Djpeg12=OFF -Dpixarlog=ON \
  -Dlibdeflate=OFF -Djbig=OFF -Dlerc=OFF -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_Deflate=ON -DCMAKE_DISABLE_FIND_PACKAGE_JBIG=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_LERC=ON -DCMAKE_DISABLE_FIND_PACKAGE_LibLZMA=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_ZSTD=ON -DCMAKE_DISABLE_FIND_PACKAGE_WebP=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_OpenGL=ON -DCMAKE_DISABLE_FIND_PACKAGE_GLUT=ON

# The library alone: no programs, no threads, no readers of old formats.
cmake_build zstd "$WORK/src-libzstd/build/cmake" \
  -DZSTD_BUILD_STATIC=ON -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_PROGRAMS=OFF \
  -DZSTD_BUILD_TESTS=OFF -DZSTD_BUILD_CONTRIB=OFF -DZSTD_MULTITHREAD_SUPPORT=OFF \
  -DZSTD_LEGACY_SUPPORT=OFF

# The decoder and the demuxer (first frame of an animation); no programs, no mux library.
cmake_build libwebp "$WORK/src-libwebp" \
  -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF \
  -DWEBP_BUILD_IMG2WEBP=OFF -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_LIBWEBPMUX=OFF \
  -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF -DWEBP_ENABLE_SIMD=ON -DWEBP_USE_THREAD=ON

# dav1d builds with meson, which takes the cross compilers from a file.
build_dav1d() {
  local t0=$SECONDS cross=$WORK/meson-cross.txt bld=$WORK/build-dav1d logf=$WORK/dav1d.log
  local cpu_family=$ARCH c_args="'-ffp-contract=off'"
  [[ $ARCH == i686 ]] && cpu_family=x86 c_args+=", '-msse2', '-mfpmath=sse'"
  cat >"$cross" <<CROSSEOF
[binaries]
c = '$TRIPLE-gcc-posix'
cpp = '$TRIPLE-g++-posix'
ar = '$TRIPLE-ar'
strip = '$TRIPLE-strip'
windres = '$TRIPLE-windres'
nasm = 'nasm'

[built-in options]
c_args = [$c_args]

[host_machine]
system = 'windows'
cpu_family = '$cpu_family'
cpu = '$ARCH'
endian = 'little'
CROSSEOF
  log "building dav1d"
  # Both bit depths (8-bit and 10/12-bit pictures), the assembly on.
  if ! { CFLAGS= meson setup "$bld" "$WORK/src-dav1d" --cross-file "$cross" --prefix "$STAGE" --libdir lib \
           --buildtype release --default-library static -Dbitdepths="['8','16']" -Denable_asm=true \
           -Denable_tools=false -Denable_tests=false -Denable_examples=false -Denable_docs=false -Dlogging=false &&
         ninja -C "$bld" -j "$JOBS" && meson install -C "$bld"; } >"$logf" 2>&1; then
    log "FAILED: dav1d (last lines of $logf):"
    tail -n 60 "$logf" >&2
    exit 1
  fi
  grep -q '^build .*\.obj: CUSTOM_COMMAND_DEP .*\.asm' "$bld/build.ninja" ||
    { log "dav1d was configured without its assembly"; exit 1; }
  log "built dav1d in $((SECONDS - t0)) s"
}
build_dav1d

for define in JPEG_SUPPORT ZIP_SUPPORT; do
  grep -q "^#define $define" "$STAGE/include/tiffconf.h" ||
    { log "tiffconf.h lacks $define"; exit 1; }
done

# giflib has no CMake build: compile the library sources and archive them.
build_giflib() {
  local src=$WORK/src-giflib obj=$WORK/build-giflib t0=$SECONDS
  local cc=$TRIPLE-gcc-posix cflags=(-O2 -std=gnu99 -Wall -DNDEBUG $CFLAGS)
  [[ $ARCH == i686 ]] && cflags+=(-msse2 -mfpmath=sse)
  log "building giflib"
  mkdir -p "$obj" "$STAGE/lib" "$STAGE/include"
  local files=(dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray quantize)
  printf '%s\n' "${files[@]}" |
    xargs -P "$JOBS" -I{} "$cc" "${cflags[@]}" -c "$src/{}.c" -o "$obj/{}.o" 2>>"$WORK/giflib.log" ||
    { log "FAILED: giflib"; tail -n 60 "$WORK/giflib.log" >&2; exit 1; }
  "$TRIPLE-ar" rcs "$STAGE/lib/libgif.a" "$obj"/*.o
  install -m 644 "$src/gif_lib.h" "$STAGE/include/"
  log "built giflib in $((SECONDS - t0)) s"
}
build_giflib

# ---------------------------------------------------------------- install ---
# The staging folder's path is written into pkg-config/CMake files: point
# them at the final prefix, then move the tree there in one rename.
grep -rlI --null -F "$STAGE" "$STAGE" | xargs -0 -r sed -i "s|$STAGE|$PREFIX|g"
rm -rf "$PREFIX"
mv "$STAGE" "$PREFIX"
{
  echo "arch=$ARCH"
  echo "built=$(date -u +%Y-%m-%dT%H:%M:%SZ)"
  echo "seconds=$((SECONDS - START))"
  printf 'source=%s\n' "${VERSIONS[@]}"
} >"$STAMP.tmp"
mv "$STAMP.tmp" "$STAMP"
log "done in $((SECONDS - START)) s: $PREFIX"
echo "$PREFIX"
