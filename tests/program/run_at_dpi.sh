#!/usr/bin/env bash
# Runs a Windows program under Wine at another screen density: in a Wine
# prefix of its own beside the test prefix, whose LogPixels setting is that
# density, so the shared prefix stays at 96 for every other test. The prefix
# is made on first use (about half a minute) and kept.
#
#   run_at_dpi.sh DPI EMULATOR PROGRAM.exe [ARGS...]
set -euo pipefail
dpi=$1
emulator=$2
shift 2
here=$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")
# shellcheck source=../../scripts/wine_common.sh
source "$here/../../scripts/wine_common.sh"
tsl_find_wine
tsl_wine_env
if ! tsl_display_ok && [[ -f $TSL_WINE_SESSION/env.sh ]]; then
  # shellcheck disable=SC1091
  source "$TSL_WINE_SESSION/env.sh"
fi
export TSL_WINEPREFIX=$TSL_WINEPREFIX-dpi$dpi
export WINEPREFIX=$TSL_WINEPREFIX
tsl_ensure_prefix
tsl_ensure_server
# The prefix's own server is stopped afterwards; the session's is not touched.
trap '"$TSL_WINESERVER" -k </dev/null >/dev/null 2>&1 || true' EXIT
# Where Wine reads the density a program is given, for the user and the machine.
for key in 'HKCU\Control Panel\Desktop' 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'; do
  "$TSL_WINE64" reg add "$key" /v LogPixels /t REG_DWORD /d "$dpi" /f </dev/null >/dev/null 2>&1
done
"$emulator" "$@"
