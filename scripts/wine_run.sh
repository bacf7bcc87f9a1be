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
#
# A program that ends with a failing exit status without writing anything at
# all is reported: its exit status, how long it ran and Wine's own messages go
# to standard error and to $TSL_WINE_SESSION/silent-exits.log. Wine says why
# it could not start a process only on its err channel, so with the project's
# WINEDEBUG=-all the channel is switched on here and its lines are kept apart
# from the program's output, shown only in that case. A WINEDEBUG of your own
# is left as it is, its lines on standard error.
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
listing=0
for arg in "$@"; do
  if [[ $arg == --gtest_list_tests ]]; then listing=1; fi
done
run_program() {
  if ((listing)); then
    "$TSL_WINE64" "$@" </dev/null | tr -d '\r'
    return "${PIPESTATUS[0]}"
  fi
  "$TSL_WINE64" "$@"
}

# A line of Wine's debug channels: [time:][process:][thread:]class:channel:function
wine_line='^([ 0-9]+\.[0-9]{3}:)?([0-9a-f]{4,}:){0,2}(fixme|err|warn|trace):[^ ]*:'
own_debug=1
if [[ $WINEDEBUG == -all ]]; then
  export WINEDEBUG=err+all
  own_debug=0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tessellite-wine-run.XXXXXX")
trap 'rm -rf "$work"' EXIT
started=${EPOCHREALTIME//[.,]/}
set +e
{
  run_program "$@" | tee "$work/stdout"
  rc=${PIPESTATUS[0]}
} 2> >(
  tee "$work/stderr" | if ((own_debug)); then cat; else grep --line-buffered -Ev "$wine_line"; fi >&2
)
wait "$!"
set -e

if ((rc == 0)) || [[ -s $work/stdout ]] || grep -qEv "$wine_line" "$work/stderr"; then
  exit "$rc"
fi
elapsed=$((${EPOCHREALTIME//[.,]/} - started))
mkdir -p "$TSL_WINE_SESSION"
{
  printf 'wine_run: %s\n' "$*"
  printf 'wine_run: no output at all, exit status %d after %d.%02d s (%s, WINEDEBUG=%s)\n' \
    "$rc" $((elapsed / 1000000)) $((elapsed % 1000000 / 10000)) "$(date '+%F %T')" "$WINEDEBUG"
  if ((own_debug)); then
    echo "wine_run: Wine's messages are above"
  elif [[ -s $work/stderr ]]; then
    echo "wine_run: Wine's messages:"
    cat "$work/stderr"
    [[ -z $(tail -c 1 "$work/stderr") ]] || echo
  else
    echo "wine_run: Wine wrote no message"
  fi
} | tee -a "$TSL_WINE_SESSION/silent-exits.log" >&2
exit "$rc"
