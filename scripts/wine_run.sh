#!/usr/bin/env bash
# Runs a Windows program under 64-bit Wine and returns its exit code.
# Used as CMAKE_CROSSCOMPILING_EMULATOR by cmake/toolchain-mingw-x86_64.cmake,
# so CTest runs the Windows tests through it.
#
#   scripts/wine_run.sh PROGRAM.exe [ARGS...]
#
# Uses the project's Wine prefix (TSL_WINEPREFIX, default
# ~/.cache/tessellite-wine; created on first use) and DISPLAY. Without a
# working DISPLAY it takes the one of a running scripts/wine_session.sh.
set -euo pipefail
here=$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")
# shellcheck source=wine_common.sh
source "$here/wine_common.sh"
tsl_find_wine
tsl_wine_env

if [[ $# -eq 0 ]]; then
  echo "usage: $0 PROGRAM.exe [ARGS...]" >&2
  exit 2
fi

if ! tsl_display_ok && [[ -f $TSL_WINE_SESSION/env.sh ]]; then
  # shellcheck disable=SC1091
  source "$TSL_WINE_SESSION/env.sh"
fi

tsl_ensure_prefix
tsl_ensure_server

# msvcrt writes "\r\n" on text-mode stdout; CMake's gtest_discover_tests
# parses --gtest_list_tests line by line and would keep the "\r" in test
# names, so drop it for that one kind of call.
for arg in "$@"; do
  if [[ $arg == --gtest_list_tests ]]; then
    set +e
    "$TSL_WINE64" "$@" </dev/null | tr -d '\r'
    rc=${PIPESTATUS[0]}
    exit "$rc"
  fi
done

exec "$TSL_WINE64" "$@"
