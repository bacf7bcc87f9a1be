#!/usr/bin/env bash
# Copy and Paste against another program on the X display of the Wine
# session: xclip reads the picture the program copied, and the program pastes
# a picture that xclip offers, with Ctrl+V or by watching the clipboard.
#
#   clipboard_xclip_test.sh EMULATOR PROBE.exe TSLT.exe
#
# Wine offers a copied bitmap to X clients as image/bmp and the registered
# format "PNG" as image/png; an X client's image/bmp becomes CF_DIB and
# CF_BITMAP, its image/png the format "PNG". A pasted picture must be what
# the same file gives when it is dropped, which `tslt convert` shows.
set -euo pipefail
emulator=$1
probe=$2
tslt=$3
here=$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")
pngsuite=$here/../fixtures/png/pngsuite
# shellcheck source=../../scripts/wine_common.sh
source "$here/../../scripts/wine_common.sh"
tsl_wine_env
if ! tsl_display_ok && [[ -f $TSL_WINE_SESSION/env.sh ]]; then
  # shellcheck disable=SC1091
  source "$TSL_WINE_SESSION/env.sh"
fi
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
tsl_display_ok || fail "no X display (start scripts/wine_session.sh)"
for tool in xclip convert compare; do
  command -v "$tool" >/dev/null || fail "$tool is missing (run scripts/install_packages.sh)"
done

work=$(mktemp -d)
probe_pid="" xclip_pid=""
stop_offer() {
  if [[ -n $xclip_pid ]]; then
    kill "$xclip_pid" 2>/dev/null || true
    wait "$xclip_pid" 2>/dev/null || true
  fi
  xclip_pid=""
}
cleanup() {
  touch "$work/stop"
  stop_offer
  [[ -n $probe_pid ]] && wait "$probe_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
winpath() { echo "Z:${1//\//\\}"; }
# Number of differing pixels; ImageMagick reads both files.
differing_pixels() { compare -metric AE "$1" "$2" null: 2>&1 || true; }
# Offers the file to X clients as the target until the next offer.
offer() {
  stop_offer
  xclip -quiet -selection clipboard -t "$2" -i "$1" >/dev/null 2>&1 &
  xclip_pid=$!
}

# Copy: an X client reads the picture as image/bmp and as image/png. An odd
# width gives rows with padding.
convert -size 37x23 gradient:red-blue -fill yellow -draw "point 0,0" -type TrueColor BMP3:"$work/copied.bmp"
"$emulator" "$probe" copy "$(winpath "$work/copied.bmp")" "$(winpath "$work/stop")" &
probe_pid=$!
targets=""
# Wine's clipboard manager takes the X selection once the copy is made.
for _ in $(seq 1 150); do
  kill -0 "$probe_pid" 2>/dev/null || fail "the copying program ended early"
  targets=$(xclip -selection clipboard -t TARGETS -o 2>/dev/null || true)
  grep -qx image/png <<<"$targets" && grep -qx image/bmp <<<"$targets" && break
  sleep 0.2
done
echo "X targets after Copy:" $targets
for target in image/bmp image/png; do
  grep -qx $target <<<"$targets" || fail "X clients are not offered $target"
  xclip -selection clipboard -t $target -o >"$work/read.${target#image/}"
  diff=$(differing_pixels "$work/copied.bmp" "$work/read.${target#image/}")
  [[ $diff == 0 ]] || fail "xclip read a different picture as $target ($diff pixels differ)"
done
touch "$work/stop"
wait "$probe_pid" || fail "the copying program failed"
probe_pid=""
echo "Copy: xclip read the copied picture exactly as image/bmp and as image/png"

# Paste: the image starts as before.bmp (a size no offered picture has); the
# probe pastes once xclip offers the file, and its error boxes go to boxes.txt.
convert -size 23x19 gradient:white-black -type TrueColor BMP3:"$work/before.bmp"
paste_offer() {
  local mode=$1 file=$2 target=$3
  rm -f "$work/ready" "$work/pasted.bmp"
  "$emulator" "$probe" "$mode" "$(winpath "$work/before.bmp")" "$(winpath "$work/pasted.bmp")" \
    "$(winpath "$work/ready")" >"$work/boxes.txt" &
  probe_pid=$!
  for _ in $(seq 1 300); do
    [[ -e $work/ready ]] && break
    kill -0 "$probe_pid" 2>/dev/null || break
    sleep 0.1
  done
  [[ -e $work/ready ]] || fail "$mode: the pasting program did not get ready"
  offer "$file" "$target"
  wait "$probe_pid" || fail "$mode $target: the pasting program failed"
  probe_pid=""
  stop_offer
}
# A picture as a dropped file of it becomes the image.
as_dropped() { "$emulator" "$tslt" convert "$(winpath "$1")" "$(winpath "$2")"; }

convert -size 29x17 gradient:green-magenta -fill blue -draw "point 3,4" -type TrueColor BMP3:"$work/offered.bmp"
# The program's mode, the X target, the picture offered: opaque, then with
# an alpha channel, whose see-through pixels must come out over white.
cases=(
  "paste image/bmp $work/offered.bmp"
  "paste image/png $pngsuite/basn2c08.png"
  "paste image/png $pngsuite/basn6a08.png"
  "watch image/png $pngsuite/basn2c08.png"
  "watch image/png $pngsuite/basn6a08.png"
)
for c in "${cases[@]}"; do
  read -r mode target file <<<"$c"
  paste_offer "$mode" "$file" "$target"
  [[ ! -s $work/boxes.txt ]] || fail "$mode $target $(basename "$file"): $(cat "$work/boxes.txt")"
  as_dropped "$file" "$work/dropped.bmp"
  diff=$(differing_pixels "$work/dropped.bmp" "$work/pasted.bmp")
  [[ $diff == 0 ]] || fail "$mode $target $(basename "$file"): the pasted picture differs ($diff pixels)"
  echo "$mode: the program took xclip's $target $(basename "$file") exactly as the dropped file loads"
done

# A damaged PNG: the decoder's message, as a dropped file of it gives, and
# the image as it was.
head -c 100 "$pngsuite/basn2c08.png" >"$work/damaged.png"
paste_offer paste "$work/damaged.png" image/png
expected=$(as_dropped "$work/damaged.png" "$work/dropped.bmp" 2>&1 | tr -d '\r') && fail "the damaged file loaded"
boxes=$(tr -d '\r' <"$work/boxes.txt")
[[ $expected == "PNG image: "* && $boxes == "$expected" ]] ||
  fail "damaged PNG: the box said \"$boxes\", the dropped file \"$expected\""
diff=$(differing_pixels "$work/before.bmp" "$work/pasted.bmp")
[[ $diff == 0 ]] || fail "damaged PNG: the image changed ($diff pixels)"
echo "Paste of a damaged PNG: \"$boxes\", the image as it was"
