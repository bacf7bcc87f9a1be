# Sourced by the scripts that build: how each build tree is configured and
# built, so they all build the same thing. The trees are the presets of
# CMakePresets.json (all Ninja, under build/):
#   native  clang, Debug, ASan+UBSan (TSL_SANITIZE), libFuzzer targets (TSL_FUZZ), tests
#   bench   gcc, Release, benchmarks and tools, no tests
#   win64   mingw x86_64, Release, tests (run under Wine by CTest)
#   win32   mingw i686, Release, the programs only (tests/win32 runs the
#           program under 32-bit Wine; the portable core's tests run as
#           32-bit code in linux32)
#   linux32 gcc -m32 (i686), Release, the portable core and its tests, run
#           under qemu-i386 by CTest (this kernel cannot run 32-bit code)
#
# The Windows trees take the dependency prefix from TSL_DEPS_PREFIX_X86_64 /
# TSL_DEPS_PREFIX_I686 when set (scripts/build_mingw_deps.sh prints it); the
# toolchain file derives the same prefix by itself otherwise.

TSL_ROOT=${TSL_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
TSL_JOBS=${TSL_JOBS:-2}

tsl_configure() { # tree [extra cmake args...]
  local tree=$1; shift
  local args=() prefix=
  case "$tree" in
    native|bench|linux32) ;;
    win64) prefix=${TSL_DEPS_PREFIX_X86_64:-} ;;
    win32) prefix=${TSL_DEPS_PREFIX_I686:-} ;;
    *) echo "unknown build tree: $tree" >&2; return 2 ;;
  esac
  if [[ -n $prefix ]]; then args+=(-DTSL_DEPS_PREFIX="$prefix"); fi
  (cd "$TSL_ROOT" && cmake --preset "$tree" "${args[@]}" "$@")
}

tsl_build() { # tree [cmake --build args...]
  local tree=$1; shift
  (cd "$TSL_ROOT" && cmake --build --preset "$tree" -j "$TSL_JOBS" "$@")
}

tsl_version() { # [tree]: the release number project() gave the configured tree
  sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$TSL_ROOT/build/${1:-win32}/CMakeCache.txt"
}
