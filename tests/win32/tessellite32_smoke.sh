#!/usr/bin/env bash
# The 32-bit program users get, run once under 32-bit Wine in qemu's
# user-mode emulator and worked from outside as a user would, on the X display
# of the Wine session:
#   - it starts with the settings a file beside it holds (background colour);
#   - Ctrl+G grabs a pattern laid on the screen, exactly, from where it lies;
#   - Ctrl+V pastes a picture an X client offers;
#   - Ctrl+S saves each through the save dialog (PNG, BMP), exactly;
#   - Alt+F4 closes it, exit code 0, and the settings file is written again.
#
#   tessellite32_smoke.sh TESSELLITE.exe [WORK_DIR]
#
# WORK_DIR (default: smoke32 beside the program) keeps the files and, on a
# failure, a screenshot. Starting takes 1 to 5 minutes under emulation; every
# wait has a generous limit (TSL_SMOKE32_START_TIMEOUT for the start, default
# 900 s) and ends the test with a message rather than hanging.
set -euo pipefail
exe=$(readlink -f "$1")
work=${2:-$(dirname "$exe")/smoke32}
here=$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")
root=$(cd "$here/../.." && pwd)
# shellcheck source=../../scripts/wine32_common.sh
source "$root/scripts/wine32_common.sh"
tsl_find_wine32
tsl_wine32_env

fail() {
  echo "FAIL: $*" >&2
  if tsl_display_ok; then import -window root "$work/failure-screen.png" 2>/dev/null || true; fi
  [[ -f $work/program.log ]] && tail -n 20 "$work/program.log" >&2
  echo "(files and a screenshot: $work)" >&2
  exit 1
}
step() { printf '[%4d s] %s\n' $((SECONDS - t0)) "$*"; }

if ! tsl_display_ok && [[ -f $TSL_WINE_SESSION/env.sh ]]; then
  DISPLAY=$(source "$TSL_WINE_SESSION/env.sh" && echo "$DISPLAY")
  export DISPLAY
fi
tsl_display_ok || fail "no X display (start scripts/wine_session.sh)"
for tool in xdotool xclip xwininfo convert compare import display getfattr python3; do
  command -v "$tool" >/dev/null || fail "$tool is missing (run scripts/install_packages.sh)"
done
[[ -f $exe ]] || fail "no program at $1"

rm -rf "$work"
mkdir -p "$work"
cp "$exe" "$work/tessellite.exe"
winpath() { local p=${1//\//\\}; echo "Z:$p"; }

# One test at a time per prefix: the end stops every process in it.
exec 9>"$WINEPREFIX.smoke.lock"
flock -w 1800 9 || fail "another smoke test keeps $WINEPREFIX busy"

t0=$SECONDS
tsl_ensure_prefix32 || fail "could not set up the 32-bit prefix $WINEPREFIX"
step "prefix $WINEPREFIX ready"

program_pid="" xclip_pid=""
cleanup() {
  [[ -n $xclip_pid ]] && kill "$xclip_pid" 2>/dev/null
  if [[ -n $program_pid ]] && kill -0 "$program_pid" 2>/dev/null; then
    # Wine's own way of ending everything in the prefix, the program included.
    "$TSL_WINESERVER" -k </dev/null >/dev/null 2>&1 || true
    wait "$program_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT

# The settings the program starts with: colour 0x00336699 (red 0x99, green
# 0x66, blue 0x33) and the "Centre image" item (index 14) ticked, with a bare
# LF and no closing NUL, which it must read as well as its own form.
printf '\x99\x66\x33\x00''14\n' >"$work/tessellite.dat"

(cd "$work" && exec "$root/scripts/wine32_run.sh" tessellite.exe) </dev/null >"$work/program.log" 2>&1 &
program_pid=$!

alive() { kill -0 "$program_pid" 2>/dev/null || fail "the program ended early (see $work/program.log)"; }
# wait_for SECONDS WHAT COMMAND...: polls COMMAND every second.
wait_for() {
  local limit=$1 what=$2 end=$((SECONDS + $1))
  shift 2
  until "$@"; do
    alive
    ((SECONDS < end)) || fail "no $what after $limit s"
    sleep 1
  done
}

# Its window, by the program's process id (Wine gives it to the X window) and
# its caption ("TSLT", then the image size). Sets window, X, Y, WIDTH, HEIGHT.
window=""
main_window() {
  window=$(xdotool search --all --onlyvisible --pid "$program_pid" --name '^(TSLT|[0-9]+ x [0-9]+)$' 2>/dev/null | head -n1)
  [[ -n $window ]] && eval "$(xdotool getwindowgeometry --shell "$window")"
}
caption() { main_window && xdotool getwindowname "$window" 2>/dev/null; }
wait_for "${TSL_SMOKE32_START_TIMEOUT:-900}" "main window" main_window
step "main window shown"
# Keys go to the window with the keyboard focus. A window manager is asked to
# activate the window; a click on the caption must not do it there: Wine
# answers the press by asking the manager for a move with the button held,
# and under emulation that request comes after xdotool has released the
# button, so the manager keeps moving the window with the keyboard grabbed
# and takes the keys. Without a window manager the click is Wine's own to
# handle and activates the window without touching the image.
window_manager() { xprop -root _NET_SUPPORTED 2>/dev/null | grep -q _NET_ACTIVE_WINDOW; }
# Asks again each time until the window has the focus (Wine may be slow to take it).
activated() {
  [[ $(xdotool getwindowfocus 2>/dev/null) == "$window" ]] && return 0
  xdotool windowactivate "$window" 2>/dev/null || true
  return 1
}
press() {
  wait_for 60 "main window" main_window
  if ! window_manager; then
    xdotool mousemove $((X + WIDTH / 3)) $((Y + 8)) click 1
    sleep 0.5
  else
    wait_for 60 "keyboard focus on the main window" activated
  fi
  xdotool key "$1"
}
# pixel FILE X Y: "red green blue" of one pixel, 0 to 255.
pixel() { convert "$1" -crop "1x1+$2+$3" -depth 8 txt:- | sed -nE '2s/^[^(]*\(([0-9]+),([0-9]+),([0-9]+).*/\1 \2 \3/p'; }

# The colour from the settings file fills the empty window once it is painted.
painted() {
  import -window root "$work/start-screen.png"
  [[ $(pixel "$work/start-screen.png" $((X + WIDTH / 2)) $((Y + HEIGHT / 2))) == "153 102 51" ]]
}
wait_for 120 "window background in the colour of the settings file (153 102 51)" painted

# A pattern on the whole screen whose every pixel tells where it lies:
# red = x mod 256, green = y mod 256, blue = x div 256 + 16 * (y div 256).
# Laid now: the first window of a Wine session paints the screen black.
read -r screen_w screen_h < <(xwininfo -root | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')
((screen_w <= 4096 && screen_h <= 4096)) || fail "screen ${screen_w}x$screen_h is too large for the pattern"
python3 "$here/screen_pattern.py" "$screen_w" "$screen_h" "$work/pattern.ppm"
display -window root "$work/pattern.ppm" || true # lays it and exits non-zero
import -window root "$work/pattern-screen.png"
[[ $(pixel "$work/pattern-screen.png" 300 10) == "44 10 1" ]] || fail "the pattern is not on the screen"

press ctrl+g
grabbed() { [[ $(caption) =~ ^[0-9]+\ x\ [0-9]+$ ]]; }
wait_for 120 "new caption after Ctrl+G" grabbed
step "grabbed: caption $(caption)"

# save_as FILE: Ctrl+S, the file's path typed into the save dialog, Enter.
save_as() {
  local file=$1 dialog=""
  find_dialog() { dialog=$(xdotool search --all --onlyvisible --pid "$program_pid" --name '^Save As$' 2>/dev/null | head -n1); [[ -n $dialog ]]; }
  press ctrl+s
  wait_for 180 "save dialog after Ctrl+S" find_dialog
  sleep 1
  xdotool type --delay 30 "$(winpath "$file")"
  sleep 0.5
  xdotool key Return
  saved() { [[ -s $file ]] && ! xwininfo -id "$dialog" 2>/dev/null | grep -q IsViewable; }
  wait_for 120 "$(basename "$file") written and the dialog closed" saved
  step "saved $(basename "$file")"
}

save_as "$work/grab.png"
read -r grab_w grab_h < <(identify -format '%w %h\n' "$work/grab.png")
[[ "$grab_w x $grab_h" == "$(caption)" ]] || fail "grab.png is ${grab_w}x$grab_h, the caption says $(caption)"
# Where the grab lay, from its first pixel; it must lie inside the window.
read -r r g b < <(pixel "$work/grab.png" 0 0)
left=$((r + 256 * (b & 15))) top=$((g + 256 * (b >> 4)))
((left >= X && top >= Y && left + grab_w <= X + WIDTH && top + grab_h <= Y + HEIGHT)) ||
  fail "the grab at ${left},${top} (${grab_w}x$grab_h) is not inside the window at ${X},${Y} (${WIDTH}x$HEIGHT)"
convert "$work/pattern.ppm" -crop "${grab_w}x${grab_h}+${left}+${top}" +repage "$work/expected-grab.png"
diff=$(compare -metric AE "$work/expected-grab.png" "$work/grab.png" null: 2>&1 || true)
[[ $diff == 0 ]] || fail "grab.png differs from the screen at ${left},${top} in $diff pixels"
step "the grab is the screen below the window, exactly"

# Paste: a picture with an odd width (padded rows) offered by xclip.
convert -size 37x23 gradient:green-magenta -fill blue -draw "point 3,4" -type TrueColor BMP3:"$work/offered.bmp"
xclip -quiet -selection clipboard -t image/bmp -i "$work/offered.bmp" >/dev/null 2>&1 &
xclip_pid=$!
press ctrl+v
pasted() { [[ $(caption) == "37 x 23" ]]; }
wait_for 120 "caption \"37 x 23\" after Ctrl+V" pasted
save_as "$work/pasted.bmp"
diff=$(compare -metric AE "$work/offered.bmp" "$work/pasted.bmp" null: 2>&1 || true)
[[ $diff == 0 ]] || fail "pasted.bmp differs from the offered picture in $diff pixels"
step "the pasted picture saved exactly"

press alt+F4
ended() { ! kill -0 "$program_pid" 2>/dev/null; }
end=$((SECONDS + 120))
until ended; do
  ((SECONDS < end)) || fail "the program still runs 120 s after Alt+F4"
  sleep 1
done
rc=0
wait "$program_pid" || rc=$?
program_pid=""
((rc == 0)) || fail "the program exited with code $rc"
step "closed, exit code 0"

# The settings written back in the program's own form, hidden.
expected=$(printf '\x99\x66\x33\x00''14\r\n\x00' | od -An -tx1)
[[ $(od -An -tx1 "$work/tessellite.dat") == "$expected" ]] ||
  fail "tessellite.dat holds$(od -An -tx1 "$work/tessellite.dat"), expected$expected"
attrib=$(getfattr --only-values -n user.DOSATTRIB "$work/tessellite.dat" 2>/dev/null || true)
((attrib & 2)) || fail "tessellite.dat is not hidden (DOS attributes '$attrib')"
step "settings file written"
"$TSL_WINESERVER" -k </dev/null >/dev/null 2>&1 || true
echo "32-bit program smoke test passed in $((SECONDS - t0)) s"
