#!/usr/bin/env bash
# Installs the Debian packages Tessellite's build, cross build and tests need.
# Idempotent: asks dpkg what is already there and only runs apt-get (update +
# install) when something is missing, so a re-run takes well under a second.
set -euo pipefail

# Native build, tests, sanitizers and fuzzing.
native=(
  cmake ninja-build g++ clang lld libclang-rt-14-dev pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libopenjp2-7-dev libtiff-dev libgif-dev libzstd-dev
)
# Cross build for Windows (posix thread model) and the tools the dependency
# recipe needs (nasm for libjpeg-turbo's SIMD, dpkg-dev for dpkg-source).
mingw=(
  mingw-w64 binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix
  gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix
  libz-mingw-w64-dev nasm dpkg-dev
)
# Wine and a virtual X display. wine64 is installed without its recommends
# (they pull in gstreamer, mesa, 32-bit wine...); the X extensions and fonts
# Wine's GDI and window code use are listed explicitly instead. openbox is the
# window manager the test session runs on that display, as users have one.
wine=(
  wine64 fonts-wine libxrender1 libxrandr2 libxcomposite1 libxcursor1 libxi6
  libxinerama1 libxfixes3 libxxf86vm1 libxext6
  xvfb xauth xdotool xclip x11-utils attr openbox
)
# Tools tests use to make and compare images.
# libvips from Python (python3-gi, gir1.2-vips-8.0) for scripts/compare-speed.sh.
testtools=(imagemagick libvips-tools python3-pil python3-gi gir1.2-vips-8.0 emf2svg)

wanted=("${native[@]}" "${mingw[@]}" "${wine[@]}" "${testtools[@]}")

# One dpkg-query for all: "name status" for each package dpkg knows.
declare -A installed=()
while read -r name want ok state; do
  [[ "$want $ok $state" == "install ok installed" ]] && installed[${name%%:*}]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${wanted[@]}" 2>/dev/null || true)
missing=()
for pkg in "${wanted[@]}"; do
  [[ -n ${installed[$pkg]:-} ]] || missing+=("$pkg")
done

if ((${#missing[@]} == 0)); then
  echo "install-packages: all ${#wanted[@]} packages present"
  exit 0
fi

echo "install-packages: installing ${#missing[@]} missing: ${missing[*]}"
SUDO=()
if [[ $(id -u) -ne 0 ]]; then SUDO=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends \
  -o Dpkg::Use-Pty=0 -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold \
  "${missing[@]}" </dev/null
echo "install-packages: done"
