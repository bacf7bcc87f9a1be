#!/usr/bin/env bash
# The one command for CI and developers: installs what is missing, builds the
# Windows dependencies (cached), configures and builds the five trees of
# CMakePresets.json (native, bench, win64, win32, linux32), then checks the
# format of the C++ files (scripts/check_format.sh), the flags and version
# resource of both Windows programs and runs the native tests, the 32-bit
# Linux tests (under qemu-i386), the Windows tests (under Wine on a virtual
# display) and the 32-bit program's smoke test (under 32-bit Wine in
# qemu-i386, on the same display). Exits non-zero on any failure.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
export TSL_ROOT=$ROOT
# shellcheck source=build_common.sh
source "$ROOT/scripts/build_common.sh"

T0=$SECONDS
TIMES=()
RESULTS=()
section() { printf '\n=== %s ===\n' "$*"; }
# Runs one step and records its time. A failing build step stops the script
# (set -e); a check is called as "timed ... || failed LABEL" and the run goes on.
timed() { # label command...
  local label=$1 t=$SECONDS rc=0; shift
  section "$label"
  "$@" || rc=$?
  TIMES+=("$(printf '%-32s %5d s' "$label" $((SECONDS - t)))")
  return "$rc"
}
FAILED=()
check() { # label command...: a test step; the run goes on past a failure
  local rc=0
  timed "$@" || rc=$?
  if ((rc)); then FAILED+=("$1"); RESULTS+=("$(printf '%-32s FAILED (exit %d)' "$1" "$rc")")
  else RESULTS+=("$(printf '%-32s passed' "$1")"); fi
}

timed "install packages" bash scripts/install_packages.sh

deps() {
  TSL_DEPS_PREFIX_X86_64=$(bash scripts/build_mingw_deps.sh x86_64)
  TSL_DEPS_PREFIX_I686=$(bash scripts/build_mingw_deps.sh i686)
  export TSL_DEPS_PREFIX_X86_64 TSL_DEPS_PREFIX_I686
}
timed "mingw dependencies" deps

build_tree() { tsl_configure "$1" && tsl_build "$1"; }
for tree in native bench win64 win32 linux32; do
  timed "configure + build $tree" build_tree "$tree"
done

# Tests. Every check runs even if an earlier one fails; the exit code says.
check "format (.clang-format)" bash scripts/check_format.sh
check "executables (win32, win64)" python3 tests/release/check_executables_test.py "$(tsl_version win32)" \
  build/win32/tessellite.exe build/win64/tessellite.exe

export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
STARTED_SESSION=0
stop_session() {
  if ((STARTED_SESSION)); then bash "$ROOT/scripts/wine_session.sh" stop || true; fi
}
trap stop_session EXIT

start_session() {
  # A session a developer already runs is used and left running.
  if bash scripts/wine_session.sh status >/dev/null 2>&1; then
    echo "using the running wine session"
  else
    STARTED_SESSION=1
  fi
  ENV_FILE=$(bash scripts/wine_session.sh start)
}
timed "wine session" start_session
# shellcheck disable=SC1090
source "$ENV_FILE"

check "ctest native" ctest --test-dir build/native --output-on-failure --no-tests=error -j "$TSL_JOBS"
check "ctest linux32 (qemu-i386)" \
  ctest --test-dir build/linux32 --output-on-failure --no-tests=error -j "$TSL_JOBS"
# Tests that use the screen or the clipboard carry RESOURCE_LOCK display, so
# they run one at a time even with -j.
check "ctest win64 (Wine, $DISPLAY)" \
  ctest --test-dir build/win64 --output-on-failure --no-tests=error -j "${TSL_WIN_CTEST_JOBS:-$TSL_JOBS}"
check "32-bit program (wine32, qemu)" bash tests/win32/tessellite32_smoke.sh build/win32/tessellite.exe

section "summary"
printf '%s\n' "${TIMES[@]}"
printf '%-32s %5d s\n' "total" $((SECONDS - T0))
printf '%s\n' "${RESULTS[@]}"
if ((${#FAILED[@]})); then exit 1; fi
