#!/usr/bin/env bash
# The one command for CI and developers: installs what is missing, builds the
# Windows dependencies (cached), configures and builds the five trees
# (native, bench, win64, win32, linux32), then checks the flags and version
# resource of both Windows programs and runs the native tests, the 32-bit
# Linux tests (under qemu-i386), the Windows tests (under Wine on a virtual
# display) and the 32-bit program's smoke test (under 32-bit Wine in
# qemu-i386, on the same display). Exits non-zero on any failure.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
export TSL_ROOT=$ROOT
# shellcheck source=build-common.sh
source "$ROOT/scripts/build-common.sh"

T0=$SECONDS
TIMES=()
section() { printf '\n=== %s ===\n' "$*"; }
timed() { # label command...
  local label=$1 t=$SECONDS; shift
  section "$label"
  "$@"
  TIMES+=("$(printf '%-28s %5d s' "$label" $((SECONDS - t)))")
}

timed "install packages" bash scripts/install-packages.sh

deps() {
  TSL_DEPS_PREFIX_X86_64=$(bash scripts/build-mingw-deps.sh x86_64)
  TSL_DEPS_PREFIX_I686=$(bash scripts/build-mingw-deps.sh i686)
  export TSL_DEPS_PREFIX_X86_64 TSL_DEPS_PREFIX_I686
}
timed "mingw dependencies" deps

build_tree() { tsl_configure "$1" && tsl_build "$1"; }
for tree in native bench win64 win32 linux32; do
  timed "configure + build $tree" build_tree "$tree"
done

# Tests. Every run happens even if an earlier one fails; the exit code says.
t=$SECONDS
section "check executables (build/win32, build/win64)"
rc_exe=0
python3 tests/release/check_executables_test.py "$(tsl_version win32)" \
  build/win32/tessellite.exe build/win64/tessellite.exe || rc_exe=$?
TIMES+=("$(printf '%-28s %5d s' "check executables" $((SECONDS - t)))")

export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
STARTED_SESSION=0
stop_session() {
  if ((STARTED_SESSION)); then bash "$ROOT/scripts/wine-session.sh" stop || true; fi
}
trap stop_session EXIT

t=$SECONDS
section "start wine session"
# A session a developer already runs is used and left running.
if bash scripts/wine-session.sh status >/dev/null 2>&1; then
  echo "using the running wine session"
else
  STARTED_SESSION=1
fi
ENV_FILE=$(bash scripts/wine-session.sh start)
# shellcheck disable=SC1090
source "$ENV_FILE"
TIMES+=("$(printf '%-28s %5d s' "wine session" $((SECONDS - t)))")

t=$SECONDS
section "ctest build/native"
rc_native=0
ctest --test-dir build/native --output-on-failure --no-tests=error -j "$TSL_JOBS" || rc_native=$?
TIMES+=("$(printf '%-28s %5d s' "ctest native" $((SECONDS - t)))")

t=$SECONDS
section "ctest build/linux32 (qemu-i386)"
rc_linux32=0
ctest --test-dir build/linux32 --output-on-failure --no-tests=error -j "$TSL_JOBS" || rc_linux32=$?
TIMES+=("$(printf '%-28s %5d s' "ctest linux32" $((SECONDS - t)))")

t=$SECONDS
section "ctest build/win64 (Wine, DISPLAY=$DISPLAY)"
rc_win=0
# Tests that use the screen or the clipboard carry RESOURCE_LOCK display, so
# they run one at a time even with -j.
ctest --test-dir build/win64 --output-on-failure --no-tests=error -j "${TSL_WIN_CTEST_JOBS:-$TSL_JOBS}" || rc_win=$?
TIMES+=("$(printf '%-28s %5d s' "ctest win64" $((SECONDS - t)))")

t=$SECONDS
section "32-bit tessellite.exe (wine32 in qemu-i386, DISPLAY=$DISPLAY)"
rc_win32=0
bash tests/win32/tessellite32_smoke.sh build/win32/tessellite.exe || rc_win32=$?
TIMES+=("$(printf '%-28s %5d s' "32-bit program smoke test" $((SECONDS - t)))")

section "summary"
printf '%s\n' "${TIMES[@]}"
printf '%-28s %5d s\n' "total" $((SECONDS - T0))
echo "native tests:  $([[ $rc_native == 0 ]] && echo passed || echo "FAILED (ctest exit $rc_native)")"
echo "linux32 tests: $([[ $rc_linux32 == 0 ]] && echo passed || echo "FAILED (ctest exit $rc_linux32)")"
echo "win64 tests:   $([[ $rc_win == 0 ]] && echo passed || echo "FAILED (ctest exit $rc_win)")"
echo "executables:   $([[ $rc_exe == 0 ]] && echo passed || echo "FAILED (exit $rc_exe)")"
echo "win32 program: $([[ $rc_win32 == 0 ]] && echo passed || echo "FAILED (exit $rc_win32)")"
if ((rc_exe || rc_native || rc_linux32 || rc_win || rc_win32)); then exit 1; fi
