#!/usr/bin/env bash
# Copy and Paste against another program on the X display of the Wine
# session: xclip reads the picture the program copied, and the program pastes
# a picture that xclip offers.
#
#   clipboard_xclip_test.sh EMULATOR PROBE.exe
#
# Wine offers a copied bitmap to X clients as image/bmp (and PIXMAP), and
# turns an X client's image/bmp into CF_DIB and CF_BITMAP. An X client's
# image/png only becomes Wine's registered "PNG" format, which Paste does not
# read, so the pictures go through image/bmp here.
set -euo pipefail
emulator=$1
probe=$2
here=$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")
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
cleanup() {
  touch "$work/stop"
  [[ -n $xclip_pid ]] && kill "$xclip_pid" 2>/dev/null
  [[ -n $probe_pid ]] && wait "$probe_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
winpath() { echo "Z:${1//\//\\}"; }
# Number of differing pixels; ImageMagick reads both files.
differing_pixels() { compare -metric AE "$1" "$2" null: 2>&1 || true; }

# Copy: an X client reads the picture. An odd width gives rows with padding.
convert -size 37x23 gradient:red-blue -fill yellow -draw "point 0,0" -type TrueColor BMP3:"$work/copied.bmp"
"$emulator" "$probe" copy "$(winpath "$work/copied.bmp")" "$(winpath "$work/stop")" &
probe_pid=$!
targets=""
# Wine's clipboard manager takes the X selection once the copy is made.
for _ in $(seq 1 150); do
  kill -0 "$probe_pid" 2>/dev/null || fail "the copying program ended early"
  targets=$(xclip -selection clipboard -t TARGETS -o 2>/dev/null || true)
  grep -qx image/bmp <<<"$targets" && break
  sleep 0.2
done
echo "X targets after Copy:" $targets
grep -qx image/bmp <<<"$targets" || fail "X clients are not offered image/bmp"
xclip -selection clipboard -t image/bmp -o >"$work/read.bmp"
diff=$(differing_pixels "$work/copied.bmp" "$work/read.bmp")
[[ $diff == 0 ]] || fail "xclip read a different picture ($diff pixels differ)"
touch "$work/stop"
wait "$probe_pid" || fail "the copying program failed"
probe_pid=""
echo "Copy: xclip read the copied picture exactly"

# Paste: the program pastes what an X client offers.
convert -size 29x17 gradient:green-magenta -fill blue -draw "point 3,4" -type TrueColor BMP3:"$work/offered.bmp"
xclip -quiet -selection clipboard -t image/bmp -i "$work/offered.bmp" >/dev/null 2>&1 &
xclip_pid=$!
"$emulator" "$probe" paste "$(winpath "$work/pasted.bmp")" || fail "the pasting program failed"
diff=$(differing_pixels "$work/offered.bmp" "$work/pasted.bmp")
[[ $diff == 0 ]] || fail "the pasted picture differs ($diff pixels)"
echo "Paste: the program pasted xclip's picture exactly"
