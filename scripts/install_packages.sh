#!/usr/bin/env bash
# Installs the Debian packages Tessellite's build, cross build and tests need,
# and gives apt the deb-src entry from which scripts/build_mingw_deps.sh
# downloads the source packages of the Windows libraries. The one script that
# edits apt's sources. Idempotent: asks dpkg what is already there and only
# runs apt-get (update, install) when something is missing, so a re-run takes
# well under a second.
set -euo pipefail

# Native build, tests, sanitizers and fuzzing.
native=(
  cmake ninja-build g++ clang lld libclang-rt-14-dev clang-format pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libopenjp2-7-dev libtiff-dev libgif-dev libzstd-dev
  libwebp-dev libdav1d-dev
)
# Cross build for Windows (posix thread model) and the tools the dependency
# recipe needs (nasm for the SIMD code of libjpeg-turbo and dav1d, meson for
# dav1d, dpkg-dev for dpkg-source).
mingw=(
  mingw-w64 binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix
  gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix
  libz-mingw-w64-dev nasm meson dpkg-dev
)
# Wine and a virtual X display. wine64 is installed without its recommends
# (they pull in gstreamer, mesa, 32-bit wine...); the X extensions and fonts
# Wine's GDI and window code use are listed explicitly instead, and its
# preloader, which reserves the Windows address space before anything else
# is mapped (without it about one Wine process start in 7900 fails, see
# scripts/wine_common.sh). openbox is the window manager the test session runs
# on that display, as users have one; Xephyr, run inside that display, gives
# the tests a desktop of two monitors.
wine=(
  wine64 wine64-preloader fonts-wine libxrender1 libxrandr2 libxcomposite1 libxcursor1 libxi6
  libxinerama1 libxfixes3 libxxf86vm1 libxext6
  xvfb xauth xdotool xclip x11-utils attr openbox xserver-xephyr
)
# The 32-bit code: the portable core built as 32-bit Linux code, and the
# 32-bit Windows program under 32-bit Wine, both run by qemu's user-mode
# emulator (this kernel refuses 32-bit code). wine32's X libraries, loaded
# at run time like wine64's, are listed as i386 ones.
i386=(
  gcc-multilib g++-multilib qemu-user-static
  zlib1g-dev:i386 libpng-dev:i386 libjpeg62-turbo-dev:i386 libopenjp2-7-dev:i386
  libtiff-dev:i386 libgif-dev:i386 libzstd-dev:i386 libwebp-dev:i386 libdav1d-dev:i386
  libgtest-dev:i386 libgmock-dev:i386 libbenchmark-dev:i386
  wine32:i386 libxrender1:i386 libxrandr2:i386 libxcomposite1:i386 libxcursor1:i386
  libxi6:i386 libxinerama1:i386 libxfixes3:i386 libxxf86vm1:i386 libxext6:i386
)
# Tools tests use to make and compare images.
# libvips from Python (python3-gi, gir1.2-vips-8.0) for scripts/compare.py.
testtools=(imagemagick libvips-tools python3-pil python3-gi gir1.2-vips-8.0 emf2svg)

wanted=("${native[@]}" "${mingw[@]}" "${wine[@]}" "${i386[@]}" "${testtools[@]}")

SUDO=()
if [[ $(id -u) -ne 0 ]]; then SUDO=(sudo); fi
# The i386 packages need the architecture; apt's lists of it come with the
# update below, which runs since they are then missing.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "install_packages: adding the i386 architecture"
  "${SUDO[@]}" dpkg --add-architecture i386
fi

# bookworm's source packages: a deb-src entry on the mirror of the machine's
# own bookworm "deb" entry, unless apt has one, and the index of them.
# (-q: a match counts even where /etc/apt/sources.list does not exist.)
have_deb_src() {
  grep -rqsE '^[[:space:]]*(Types:.*deb-src|deb-src[[:space:]])' /etc/apt/sources.list /etc/apt/sources.list.d/
}
main_archive_uri() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f $f ]] || continue
    awk 'BEGIN{RS=""; FS="\n"}
      { t=u=s=""
        for (i=1;i<=NF;i++) {
          if ($i ~ /^Types:/) t=$i; if ($i ~ /^URIs:/) u=$i; if ($i ~ /^Suites:/) s=$i }
        if (t ~ /[ \t]deb([ \t]|$)/ && s ~ /[ \t]bookworm([ \t]|$)/) {
          sub(/^URIs:[ \t]*/, "", u); split(u, a, /[ \t]+/); print a[1]; exit } }' "$f"
  done | head -n1
  if [[ -f /etc/apt/sources.list ]]; then
    awk '$1=="deb" && $0 ~ /[ \t]bookworm[ \t]/ { for (i=2;i<=NF;i++) if ($i ~ /:\/\//) { print $i; exit } }' \
      /etc/apt/sources.list
  fi
}
update=0
if ! have_deb_src; then
  uri=$(main_archive_uri | head -n1)
  if [[ -z $uri ]]; then
    echo "install_packages: no bookworm entry in apt's sources to derive a deb-src entry from" >&2
    exit 1
  fi
  echo "install_packages: adding a deb-src entry for bookworm ($uri)"
  "${SUDO[@]}" tee /etc/apt/sources.list.d/tessellite-deb-src.sources >/dev/null <<SOURCES
Types: deb-src
URIs: $uri
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  update=1
fi
compgen -G '/var/lib/apt/lists/*bookworm_main_source_Sources*' >/dev/null || update=1

# One dpkg-query for all: "name:arch status" for each package dpkg knows. A
# name without an architecture means this machine's own (or "all").
native_arch=$(dpkg --print-architecture)
declare -A installed=()
while read -r name want ok state; do
  [[ "$want $ok $state" == "install ok installed" ]] && installed[$name]=1
done < <(dpkg-query -W -f='${Package}:${Architecture} ${Status}\n' "${wanted[@]}" 2>/dev/null || true)
missing=()
for pkg in "${wanted[@]}"; do
  if [[ $pkg == *:* ]]; then
    [[ -n ${installed[$pkg]:-} ]] || missing+=("$pkg")
  else
    [[ -n ${installed[$pkg:$native_arch]:-}${installed[$pkg:all]:-} ]] || missing+=("$pkg")
  fi
done

if ((${#missing[@]} == 0 && !update)); then
  echo "install_packages: all ${#wanted[@]} packages present"
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
if ((${#missing[@]} == 0)); then
  echo "install_packages: all ${#wanted[@]} packages present, apt's indexes updated"
  exit 0
fi
echo "install_packages: installing ${#missing[@]} missing: ${missing[*]}"
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends \
  -o Dpkg::Use-Pty=0 -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold \
  "${missing[@]}" </dev/null
echo "install_packages: done"
