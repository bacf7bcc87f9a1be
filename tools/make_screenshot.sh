#!/bin/bash
# Draws a 3840 x 2160 desktop screenshot for the undo benchmark: a gradient
# wallpaper, overlapping windows with title bars, menus and anti-aliased text
# (this repository's own sources), a sidebar list and a window showing a photo.
# Usage: tools/make_screenshot.sh PHOTO OUT.png
set -euo pipefail
photo=$1 out=$2
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# window NAME WIDTH HEIGHT TITLE-COLOUR FONT SIZE TEXT-FILE
window() {
  local name=$1 w=$2 h=$3 colour=$4 font=$5 size=$6 text=$7
  convert -size "${w}x${h}" xc:'#ffffff' \
    -fill "$colour" -draw "rectangle 0,0 $((w - 1)),31" \
    -fill '#f3f3f3' -draw "rectangle 0,32 $((w - 1)),57" \
    -font DejaVu-Sans -pointsize 14 -fill white -annotate +12+22 "$name" \
    -fill '#202020' -annotate +12+50 "File   Edit   View   Search   Tools   Window   Help" \
    -fill '#e8e8e8' -draw "rectangle 0,58 47,$((h - 1))" \
    -font "$font" -pointsize "$size" -fill '#1e1e1e' -annotate +60+80 "$(sed "s/%/%%/g" "$text")" \
    -fill none -stroke '#7a7a7a' -draw "rectangle 0,0 $((w - 1)),$((h - 1))" \
    "$work/$name.png"
}

window "bitmap.cpp" 1500 1300 '#2b579a' DejaVu-Sans-Mono 13 "$here/src/platform/bitmap.cpp"
window "README.md" 1400 1500 '#3c3c3c' DejaVu-Sans 14 "$here/README.md"
window "resample.cpp" 1300 1200 '#6a1b9a' DejaVu-Sans-Mono 12 "$here/src/image/resample.cpp"
convert "$photo" "$work/photo.png"  # at its own size, 640 x 480
convert -size 680x560 xc:'#202020' -fill '#505050' -draw "rectangle 0,0 679,31" \
  -font DejaVu-Sans -pointsize 14 -fill white -annotate +12+22 "photo.tif - Viewer" \
  "$work/photo.png" -geometry +20+56 -composite "$work/viewer.png"

convert -size 3840x2160 gradient:'#16324f'-'#4f86b5' \
  -fill '#202833' -draw "rectangle 0,2110 3839,2159" \
  -font DejaVu-Sans -pointsize 15 -fill white -annotate +3700+2142 "12:34" \
  "$work/README.md.png" -geometry +60+80 -composite \
  "$work/viewer.png" -geometry +2900+1350 -composite \
  "$work/bitmap.cpp.png" -geometry +1000+220 -composite \
  "$work/resample.cpp.png" -geometry +2400+120 -composite \
  -depth 8 -strip -define png:compression-level=9 "$out"
