#!/usr/bin/env bash
# Starts or stops what the Windows tests need: an X display with a window
# manager and a persistent wine server for the project's Wine prefix.
#
#   scripts/wine_session.sh start   # prints the env file to source
#   scripts/wine_session.sh stop
#   scripts/wine_session.sh status  # exit 0 if a session is running
#
# start: creates the prefix once; uses $DISPLAY if an X server answers there,
# else starts Xvfb (1280x1024x24) on the first free display from :99 and
# openbox on it (windows are minimised, restored and activated as on a
# desktop, and Wine need not wait for hidden windows to be withdrawn); starts
# "wineserver -p" (without it every Wine process pays ~4 s of server start);
# writes $TSL_WINE_SESSION/env.sh (DISPLAY, WINEPREFIX, WINEDEBUG, ...).
# Set TSL_FORCE_XVFB=1 to use a virtual display even when DISPLAY works, and
# TSL_WINDOW_MANAGER=none for a virtual display without a window manager.
# A display that was running already is left as it is.
# stop: stops the wine server, and the Xvfb and openbox that start started
# (not ones that were running already).
set -euo pipefail
here=$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")
# shellcheck source=wine_common.sh
source "$here/wine_common.sh"
tsl_wine_env

STATE=$TSL_WINE_SESSION
ENV_FILE=$STATE/env.sh
XVFB_PID_FILE=$STATE/xvfb.pid
WM_PID_FILE=$STATE/openbox.pid
SERVER_MARK=$STATE/wineserver.started
log() { echo "wine_session: $*" >&2; }

# True when the pid file names a running process of that program.
pid_alive() { # pid-file program
  local pid
  [[ -f $1 ]] || return 1
  pid=$(cat "$1")
  [[ -n $pid && -r /proc/$pid/cmdline ]] && tr '\0' ' ' </proc/"$pid"/cmdline | grep -q "$2"
}
xvfb_alive() { pid_alive "$XVFB_PID_FILE" Xvfb; }

start_xvfb() {
  local n pid
  for n in $(seq 99 160); do
    [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset \
      </dev/null >"$STATE/xvfb.log" 2>&1 &
    pid=$!
    for _ in $(seq 1 100); do
      if ! kill -0 "$pid" 2>/dev/null; then break; fi
      if xdpyinfo -display ":$n" >/dev/null 2>&1; then
        echo "$pid" >"$XVFB_PID_FILE"
        export DISPLAY=":$n"
        log "started Xvfb on $DISPLAY (pid $pid)"
        return 0
      fi
      sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  log "could not start Xvfb (see $STATE/xvfb.log)"
  return 1
}

start_window_manager() {
  [[ ${TSL_WINDOW_MANAGER:-openbox} == none ]] && return 0
  if tsl_start_openbox "$STATE"; then
    echo "$TSL_OPENBOX_PID" >"$WM_PID_FILE"
    log "started openbox on $DISPLAY (pid $TSL_OPENBOX_PID)"
    return 0
  fi
  log "could not start openbox (see $STATE/openbox.log)"
  return 1
}

stop_pid_file() { # pid-file program
  local pid
  if pid_alive "$1" "$2"; then
    pid=$(cat "$1")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    log "stopped $2 (pid $pid)"
  fi
  rm -f "$1"
}

# "wineserver -p" refuses to start while a server runs for the prefix; one
# that wineboot started quits a few seconds after its last program, so retry
# for a while. A server that stays (another session's persistent one, or one
# scripts/wine_run.sh left lingering) serves the tests just as well.
start_wineserver() {
  local i
  for i in $(seq 1 20); do
    if "$TSL_WINESERVER" -p </dev/null >/dev/null 2>&1; then
      touch "$SERVER_MARK"
      log "started a persistent wine server"
      return 0
    fi
    sleep 0.5
  done
  log "using the wine server already running for $WINEPREFIX"
}

start() {
  tsl_find_wine
  mkdir -p "$STATE"
  if [[ -f $ENV_FILE ]] && { xvfb_alive || [[ -f $SERVER_MARK ]]; }; then
    # A session of ours is running: reuse it.
    # shellcheck disable=SC1090
    source "$ENV_FILE"
    log "already running on $DISPLAY"
    echo "$ENV_FILE"
    return 0
  elif [[ ${TSL_FORCE_XVFB:-0} != 1 ]] && tsl_display_ok; then
    rm -f "$XVFB_PID_FILE"
    log "using the existing display $DISPLAY"
  else
    rm -f "$XVFB_PID_FILE"
    start_xvfb
    start_window_manager || { stop; return 1; }
  fi

  if ! tsl_ensure_prefix; then
    stop
    return 1
  fi
  start_wineserver
  # First process start also loads the registry and services: do it now.
  "$TSL_WINE64" cmd /c exit 0 </dev/null >/dev/null 2>&1 || true

  cat >"$ENV_FILE" <<ENVEOF
# Written by scripts/wine_session.sh start; source it to run Wine programs.
export DISPLAY=$(printf %q "$DISPLAY")
export TSL_WINEPREFIX=$(printf %q "$TSL_WINEPREFIX")
export WINEPREFIX=$(printf %q "$WINEPREFIX")
export WINEARCH=win64
export WINEDEBUG=$(printf %q "$WINEDEBUG")
export WINEDLLOVERRIDES=$(printf %q "$WINEDLLOVERRIDES")
export TSL_WINE64=$(printf %q "$TSL_WINE64")
export TSL_WINESERVER=$(printf %q "$TSL_WINESERVER")
ENVEOF
  log "env: $ENV_FILE"
  echo "$ENV_FILE"
}

stop() {
  tsl_find_wine || true
  # Only a server this script started: another one belongs to someone else.
  if [[ -f $SERVER_MARK && -n ${TSL_WINESERVER:-} ]]; then
    "$TSL_WINESERVER" -k </dev/null >/dev/null 2>&1 || true
    log "stopped the wine server"
  fi
  stop_pid_file "$WM_PID_FILE" openbox
  stop_pid_file "$XVFB_PID_FILE" Xvfb
  rm -f "$ENV_FILE" "$SERVER_MARK"
  log "stopped"
}

# Exit 0 when a session started by this script is running.
status() {
  if [[ -f $ENV_FILE ]]; then cat "$ENV_FILE"; else echo "no session"; fi
  if xvfb_alive; then
    echo "Xvfb pid $(cat "$XVFB_PID_FILE") running"
    return 0
  fi
  [[ -f $ENV_FILE && -f $SERVER_MARK ]]
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  status) status ;;
  *) echo "usage: $0 start|stop|status" >&2; exit 2 ;;
esac
