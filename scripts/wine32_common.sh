# Sourced by scripts/wine32_run.sh and tests/win32/tessellite32_smoke.sh: 32-bit
# Windows programs under 32-bit Wine, run by qemu's user-mode emulator (this
# kernel refuses 32-bit code). Environment overrides:
#   TSL_WINE32PREFIX   Wine prefix for 32-bit programs (default ~/.cache/tessellite-wine32)
# and those of scripts/wine_common.sh.
# shellcheck source=wine_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/wine_common.sh"

# Finds qemu-i386-static and wine32's loader, besides wine64's files (its
# wineboot sets the prefix up, its server serves the 32-bit processes too).
tsl_find_wine32() {
  tsl_find_wine || return 1
  TSL_QEMU_I386=$(command -v qemu-i386-static || true)
  TSL_WINE32=$(dpkg -L wine32 2>/dev/null | grep -m1 -E '/wine/wine$' || true)
  if [[ -z $TSL_QEMU_I386 || ! -f $TSL_WINE32 || ! -x $TSL_WINE32 ]]; then
    echo "qemu-user-static or wine32:i386 is not installed (run scripts/install_packages.sh)" >&2
    return 1
  fi
  export TSL_QEMU_I386 TSL_WINE32
}

# The project's Wine environment for the 32-bit prefix. Call after tsl_find_wine32.
tsl_wine32_env() {
  tsl_wine_env
  export TSL_WINE32PREFIX=${TSL_WINE32PREFIX:-$HOME/.cache/tessellite-wine32}
  export WINEPREFIX=$TSL_WINE32PREFIX
  # A 32-bit process that finds no server would start wine32's own, which the
  # kernel refuses; the 64-bit one serves both.
  export WINESERVER=$TSL_WINESERVER
  # Nor may the loader re-execute itself (to reserve its address space): the
  # kernel would refuse that too.
  export WINELOADERNOEXEC=1
}

# Bump when tsl_setup_prefix32 changes: existing prefixes then get set up again.
TSL_PREFIX32_SETUP_VERSION=1

# Creates the 32-bit prefix once (a 64-bit prefix made by wine64, about 20 s)
# and sets it up for 32-bit programs. Costs a file test once done.
tsl_ensure_prefix32() {
  tsl_ensure_prefix || return 1
  local marker=$WINEPREFIX/.tessellite-setup32-$TSL_PREFIX32_SETUP_VERSION
  [[ -f $marker ]] && return 0
  (
    flock 8
    [[ -f $marker ]] && exit 0
    tsl_setup_prefix32 8>&- || exit 1
    timeout 60 "$TSL_WINESERVER" -w </dev/null >/dev/null 2>&1 8>&- || true
    touch "$marker"
  ) 8>"$WINEPREFIX.lock"
}

tsl_setup_prefix32() {
  # wineboot copies the 32-bit system files when wine32 was installed before
  # the prefix was made; a prefix made without it gets them here.
  local syswow64=$WINEPREFIX/drive_c/windows/syswow64
  local dlls=/usr/lib/i386-linux-gnu/wine/i386-windows
  if [[ ! -f $syswow64/kernel32.dll ]]; then
    mkdir -p "$syswow64"
    cp -rn "$dlls"/. "$syswow64"/
  fi
  # qemu gives all threads of a process one descriptor table, so a signal
  # taken by any thread but the newest one returns with the newest one's
  # thread data. Wine completes an asynchronous request by a signal when the
  # answer comes before the thread waits for it, as the mount manager's
  # almost always does for an emulated caller: the save dialog's first query
  # of a drive then hangs for good. With the mount manager disabled the
  # dialog makes no such request.
  "$TSL_WINE64" reg add 'HKLM\System\CurrentControlSet\Services\MountMgr' /v Start /t REG_DWORD /d 4 /f \
    </dev/null >/dev/null 2>&1 || { echo "wine: could not disable the mount manager" >&2; return 1; }
}
