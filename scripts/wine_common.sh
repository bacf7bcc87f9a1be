# Sourced by scripts/wine_run.sh, scripts/wine_session.sh, scripts/run.sh and the
# tests that run Wine on a desktop of their own (tests/program, tests/monitors).
# Finds Wine's 64-bit loader and server, sets the project's Wine environment
# and starts the window manager. Environment overrides:
#   TSL_WINEPREFIX     Wine prefix (default ~/.cache/tessellite-wine)
#   TSL_WINE_SESSION   folder for the session state (default ~/.cache/tessellite-wine-session)

# Debian's /usr/bin/wine looks for the 32-bit loader; use wine64's own files.
#
# The loader needs its preloader beside it (Debian's wine64-preloader, only
# suggested by wine64). Without one, Wine reserves the addresses Windows
# programs need only after the loader and its heap are in place, and the
# kernel starts that heap anywhere in the 1 GB after the loader (0x7d000000):
# about one start in 7900 the heap covers 0x7ffe0000, where the shared user
# data must go, and the process ends with exit status 1 and, under
# WINEDEBUG=-all, no word ("failed to map the shared user data" on the err
# channel). The preloader reserves those addresses before anything is mapped.
tsl_find_wine() {
  if [[ -z ${TSL_WINE64:-} || ! -x ${TSL_WINE64} || -z ${TSL_WINESERVER:-} || ! -x ${TSL_WINESERVER} ]]; then
    local files
    files=$(dpkg -L wine64 2>/dev/null || true)
    TSL_WINE64=$(grep -m1 -E '/wine64$' <<<"$files" || true)
    TSL_WINESERVER=$(grep -m1 -E '/wineserver(64)?$' <<<"$files" || true)
    if [[ -z $TSL_WINE64 || ! -x $TSL_WINE64 || -z $TSL_WINESERVER || ! -x $TSL_WINESERVER ]]; then
      echo "wine64 is not installed (run scripts/install_packages.sh)" >&2
      return 1
    fi
  fi
  if [[ ! -x $TSL_WINE64-preloader ]]; then
    echo "$TSL_WINE64-preloader is missing: without it Wine fails about one process start in 7900" \
      "(run scripts/install_packages.sh)" >&2
    return 1
  fi
  export TSL_WINE64 TSL_WINESERVER
}

tsl_wine_env() {
  export TSL_WINEPREFIX=${TSL_WINEPREFIX:-$HOME/.cache/tessellite-wine}
  export WINEPREFIX=$TSL_WINEPREFIX
  export WINEARCH=win64
  export WINEDEBUG=${TSL_WINEDEBUG:--all}
  # No Mono / Gecko install prompts.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export TSL_WINE_SESSION=${TSL_WINE_SESSION:-$HOME/.cache/tessellite-wine-session}
}

# Bump when tsl_setup_prefix changes: existing prefixes then get set up again.
TSL_PREFIX_SETUP_VERSION=1

# Creates and sets up the Wine prefix once (about 15 s). Safe to call
# concurrently; costs a file test once done.
tsl_ensure_prefix() {
  local marker=$WINEPREFIX/.tessellite-setup-$TSL_PREFIX_SETUP_VERSION
  [[ -f $marker ]] && return 0
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 8
    [[ -f $marker ]] && exit 0
    if [[ ! -f $WINEPREFIX/system.reg ]]; then
      echo "wine: creating prefix $WINEPREFIX" >&2
      # stdin/stdout on /dev/null: otherwise Wine's services keep a caller's
      # pipe open and a pipeline like "... | tail" never ends.
      # "8>&-": the server and services it starts live on and must not keep
      # the lock.
      "$TSL_WINE64" wineboot -i </dev/null >/dev/null 2>&1 8>&- || true
      tsl_setup_prefix 8>&-
      # The registry reaches the disk when the server quits, a few seconds
      # after its last process (bounded, in case someone made it persistent).
      timeout 60 "$TSL_WINESERVER" -w </dev/null >/dev/null 2>&1 8>&- || true
      [[ -f $WINEPREFIX/system.reg ]] || { echo "wine: creating $WINEPREFIX failed" >&2; exit 1; }
    else
      tsl_setup_prefix 8>&-
    fi
    touch "$marker"
  ) 8>"$WINEPREFIX.lock"
}

# Settings the project's tests and screenshots rely on.
tsl_setup_prefix() {
  # Debian's Wine 8 looks for its own fonts in /usr/share/fonts rather than
  # where fonts-wine puts them, so without this there is no Tahoma and no
  # Marlett (caption buttons show as "0 1 r"). C:\windows\Fonts is always read.
  local fonts=/usr/share/wine/fonts dest=$WINEPREFIX/drive_c/windows/Fonts
  if [[ -d $fonts ]]; then
    mkdir -p "$dest"
    cp -f "$fonts"/* "$dest"/
  fi
  # No window manager under Xvfb: let Wine draw window frames and captions
  # itself, as Windows does, instead of leaving them to a window manager.
  "$TSL_WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f \
    </dev/null >/dev/null 2>&1 || echo "wine: could not set Decorated=N" >&2
}

# Starts openbox on $DISPLAY and waits until it has announced itself on the
# root window; its configuration and log go into the folder. Sets
# TSL_OPENBOX_PID; returns 1 (and leaves nothing running) when it does not
# come up. The configuration makes a window manager that only manages: one
# desktop, no key bindings (the tests hold Alt and press Esc), a click focuses
# and raises, no decorations of its own (Wine draws the frames).
tsl_start_openbox() { # folder
  local pid
  cat >"$1/openbox-rc.xml" <<'XMLEOF'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <desktops><number>1</number></desktops>
  <resistance><strength>0</strength><screen_edge_strength>0</screen_edge_strength></resistance>
  <mouse>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Middle" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Right" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
  </mouse>
</openbox_config>
XMLEOF
  openbox --sm-disable --config-file "$1/openbox-rc.xml" </dev/null >"$1/openbox.log" 2>&1 &
  pid=$!
  for _ in $(seq 1 300); do
    if ! kill -0 "$pid" 2>/dev/null; then break; fi
    if xprop -display "$DISPLAY" -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
      TSL_OPENBOX_PID=$pid
      return 0
    fi
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  return 1
}

# True when DISPLAY names an X server that answers.
tsl_display_ok() {
  [[ -n ${DISPLAY:-} ]] && xdpyinfo -display "$DISPLAY" >/dev/null 2>&1
}

# Makes sure a wine server runs for the prefix. When none does, starts one
# that lingers TSL_WINESERVER_LINGER seconds (default 30) after its last
# program, and starts Wine's services with stdin/stdout on /dev/null: the
# services outlive the program, and if the program started them they would
# hold its caller's pipes open (CTest, "| tail") until they exit.
# "wineserver -p" refuses in ~5 ms when a server already runs.
tsl_ensure_server() {
  if "$TSL_WINESERVER" -p"${TSL_WINESERVER_LINGER:-30}" </dev/null >/dev/null 2>&1; then
    "$TSL_WINE64" cmd /c exit 0 </dev/null >/dev/null 2>&1 || true
  fi
}
