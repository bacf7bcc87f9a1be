# Sourced by scripts/test-all.sh and scripts/run.sh: how each build tree is
# configured, so both scripts build the same thing.
#
# Trees (all Ninja, under build/):
#   native  clang, Debug, ASan+UBSan (TSL_SANITIZE), libFuzzer targets (TSL_FUZZ), tests
#   bench   gcc, Release, benchmarks and tools, no tests
#   win64   mingw x86_64, Release, tests (run under Wine by CTest)
#   win32   mingw i686, Release, the programs only (tests/win32 runs the
#           program under 32-bit Wine; the portable core's tests run as
#           32-bit code in linux32)
#   linux32 gcc -m32 (i686), Release, the portable core and its tests, run
#           under qemu-i386 by CTest (this kernel cannot run 32-bit code)
#
# The Windows trees need TSL_DEPS_PREFIX_X86_64 / TSL_DEPS_PREFIX_I686 (the
# prefixes printed by scripts/build-mingw-deps.sh).

TSL_ROOT=${TSL_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
TSL_JOBS=${TSL_JOBS:-2}

tsl_configure() { # tree [extra cmake args...]
  local tree=$1; shift
  local args=(-S "$TSL_ROOT" -B "$TSL_ROOT/build/$tree" -G Ninja)
  case "$tree" in
    native)
      args+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug
             -DBUILD_TESTING=ON -DTSL_SANITIZE=ON -DTSL_FUZZ=ON -DTSL_BUILD_BENCHMARKS=OFF) ;;
    bench)
      args+=(-DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Release
             -DBUILD_TESTING=OFF -DTSL_SANITIZE=OFF -DTSL_FUZZ=OFF -DTSL_BUILD_BENCHMARKS=ON) ;;
    win64)
      args+=(-DCMAKE_TOOLCHAIN_FILE="$TSL_ROOT/cmake/toolchain-mingw-x86_64.cmake"
             -DTSL_DEPS_PREFIX="${TSL_DEPS_PREFIX_X86_64:?}" -DCMAKE_BUILD_TYPE=Release
             -DBUILD_TESTING=ON -DTSL_BUILD_BENCHMARKS=OFF) ;;
    win32)
      args+=(-DCMAKE_TOOLCHAIN_FILE="$TSL_ROOT/cmake/toolchain-mingw-i686.cmake"
             -DTSL_DEPS_PREFIX="${TSL_DEPS_PREFIX_I686:?}" -DCMAKE_BUILD_TYPE=Release
             -DBUILD_TESTING=OFF -DTSL_BUILD_BENCHMARKS=OFF) ;;
    linux32)
      args+=(-DCMAKE_TOOLCHAIN_FILE="$TSL_ROOT/cmake/toolchain-linux-i686.cmake" -DCMAKE_BUILD_TYPE=Release
             -DBUILD_TESTING=ON -DTSL_SANITIZE=OFF -DTSL_FUZZ=OFF
             -DTSL_BUILD_BENCHMARKS=OFF) ;;
    *) echo "unknown build tree: $tree" >&2; return 2 ;;
  esac
  cmake "${args[@]}" "$@"
}

tsl_build() { # tree [cmake --build args...]
  local tree=$1; shift
  cmake --build "$TSL_ROOT/build/$tree" -j "$TSL_JOBS" "$@"
}

tsl_version() { # [tree]: the release number project() gave the configured tree
  sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$TSL_ROOT/build/${1:-win32}/CMakeCache.txt"
}
