#!/usr/bin/env bash
# Runs a 32-bit Windows program under 32-bit Wine in qemu's user-mode
# emulator and returns its exit code. Starting a program takes 1 to 5 minutes
# under emulation.
#
#   scripts/wine32_run.sh PROGRAM.exe [ARGS...]
#
# Uses the 32-bit prefix (TSL_WINE32PREFIX, default ~/.cache/tessellite-wine32;
# created on first use) and DISPLAY. Without a working DISPLAY it takes the
# one of a running scripts/wine_session.sh.
set -euo pipefail
here=$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")
# shellcheck source=wine32_common.sh
source "$here/wine32_common.sh"
tsl_find_wine32
tsl_wine32_env

if [[ $# -eq 0 ]]; then
  echo "usage: $0 PROGRAM.exe [ARGS...]" >&2
  exit 2
fi

if ! tsl_display_ok && [[ -f $TSL_WINE_SESSION/env.sh ]]; then
  # Only the display: the session's other settings are for the 64-bit prefix.
  DISPLAY=$(source "$TSL_WINE_SESSION/env.sh" && echo "$DISPLAY")
  export DISPLAY
fi

tsl_ensure_prefix32
tsl_ensure_server
# The guest's address space reserved up to its top 64 KiB: qemu 7.2 ignores
# MAP_FIXED_NOREPLACE, and Wine then fails to map its shared user data.
# (exec: the caller's process id is the program's.)
exec "$TSL_QEMU_I386" -R 0xffff0000 "$TSL_WINE32" "$@"
