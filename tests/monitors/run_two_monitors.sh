#!/usr/bin/env bash
# Runs a Windows program under Wine on a desktop of two monitors: the primary,
# 1024 x 768, and left of it one of 800 x 600, at negative screen coordinates.
# Everything it uses is its own and is stopped at the end: a plain Xvfb, Xephyr
# inside it with two Xinerama screens side by side (Xvfb alone would lay them
# on top of each other), openbox on Xephyr, and a Wine prefix beside the test
# prefix (made on first use, about half a minute, and kept) in which Wine reads
# the screens from Xinerama, not RandR, and takes the second one as primary.
# The session's display and prefix are not touched.
#
#   run_two_monitors.sh EMULATOR PROGRAM.exe [ARGS...]
set -euo pipefail
emulator=$1
shift
here=$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")
# shellcheck source=../../scripts/wine_common.sh
source "$here/../../scripts/wine_common.sh"
tsl_find_wine
tsl_wine_env
export TSL_WINEPREFIX=$TSL_WINEPREFIX-monitors
export WINEPREFIX=$TSL_WINEPREFIX

state=$(mktemp -d "${TMPDIR:-/tmp}/tessellite-monitors.XXXXXX")
started=()
cleanup() {
  "$TSL_WINESERVER" -k </dev/null >/dev/null 2>&1 || true
  local i
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    kill "${started[i]}" 2>/dev/null || true
    wait "${started[i]}" 2>/dev/null || true
  done
  rm -rf "$state"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
fail() {
  echo "run_two_monitors: $*" >&2
  exit 1
}

# Starts an X server on a display it picks itself (-displayfd: no race with
# other servers starting) and sets DISPLAY once it takes connections.
start_x_server() { # name command [args...]
  local name=$1 pid number=
  shift
  "$@" -displayfd 3 3>"$state/$name.display" </dev/null >"$state/$name.log" 2>&1 &
  pid=$!
  started+=("$pid")
  for _ in $(seq 1 300); do
    read -r number <"$state/$name.display" || true
    if [[ -n $number ]] && xdpyinfo -display ":$number" >/dev/null 2>&1; then
      export DISPLAY=:$number
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  cat "$state/$name.log" >&2
  fail "$name did not start"
}

unset DISPLAY
start_x_server xvfb Xvfb -screen 0 1024x768x24 -nolisten tcp -noreset
start_x_server xephyr Xephyr -screen 800x600 -screen 1024x768 +xinerama -ac -nolisten tcp -noreset
tsl_start_openbox "$state" || fail "openbox did not start on $DISPLAY (see $state/openbox.log)"
started+=("$TSL_OPENBOX_PID")

# A server left behind by a run that was cut short would still show its own display.
"$TSL_WINESERVER" -k </dev/null >/dev/null 2>&1 || true
tsl_ensure_prefix
marker=$WINEPREFIX/.tessellite-two-monitors-1
if [[ ! -f $marker ]]; then
  "$TSL_WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v UseXRandR /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
  "$TSL_WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v PrimaryMonitor /t REG_SZ /d 1 /f </dev/null >/dev/null 2>&1
  # Read when the desktop starts: let this server end and a new one read them.
  timeout 60 "$TSL_WINESERVER" -w </dev/null >/dev/null 2>&1 || true
  touch "$marker"
fi
# In the background, so that a signal to this script stops everything at once.
"$emulator" "$@" &
started+=("$!")
wait "$!"
