#!/usr/bin/env bash
# Builds the 64-bit Windows program and runs it under Wine.
#
#   scripts/run.sh [program arguments...]
#
# Uses your X display when DISPLAY works; otherwise starts a virtual one
# (Xvfb) and tells you how to look at it. Stops what it started on exit.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
export TSL_ROOT=$ROOT
# shellcheck source=build_common.sh
source "$ROOT/scripts/build_common.sh"
# shellcheck source=wine_common.sh
source "$ROOT/scripts/wine_common.sh"

bash scripts/install_packages.sh >&2
TSL_DEPS_PREFIX_X86_64=$(bash scripts/build_mingw_deps.sh x86_64)
export TSL_DEPS_PREFIX_X86_64
tsl_configure win64 >/dev/null
tsl_build win64 --target tessellite

EXE=$(find build/win64 -name tessellite.exe -type f -printf '%T@ %p\n' | sort -nr | head -n1 | cut -d' ' -f2-)
[[ -n $EXE ]] || { echo "run.sh: no tessellite.exe in build/win64" >&2; exit 1; }

tsl_wine_env
STARTED=0
cleanup() { if ((STARTED)); then bash scripts/wine_session.sh stop; fi; }
trap cleanup EXIT

if tsl_display_ok; then
  echo "run.sh: starting $EXE on display $DISPLAY" >&2
else
  unset DISPLAY
  ENV_FILE=$(TSL_FORCE_XVFB=1 bash scripts/wine_session.sh start)
  STARTED=1
  # shellcheck disable=SC1090
  source "$ENV_FILE"
  cat >&2 <<MSG

  ---------------------------------------------------------------------------
  No X display was found, so Tessellite runs on a VIRTUAL display:
  Xvfb $DISPLAY (1280x1024, 24-bit). Nothing appears on your screen.

  To look at it, take a screenshot from another shell:
      DISPLAY=$DISPLAY import -window root /tmp/tessellite-screen.png
  To type or click into it:
      DISPLAY=$DISPLAY xdotool mousemove 640 512 click 1
      DISPLAY=$DISPLAY xdotool key ctrl+s
  Press Ctrl+C here to stop the program and the virtual display.
  ---------------------------------------------------------------------------

MSG
fi

set +e
"$ROOT/scripts/wine_run.sh" "$EXE" "$@"
rc=$?
set -e
echo "run.sh: tessellite.exe exited with code $rc" >&2
exit "$rc"
