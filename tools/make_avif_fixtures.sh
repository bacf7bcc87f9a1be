#!/bin/bash
# Makes the AVIF test pictures of tests/fixtures/avif/generated: the bit
# depths, chroma subsamplings, ranges, matrices, alpha, transformations, grid
# and animation the libavif test files do not show, each from an ImageMagick
# plasma picture through avifenc (Debian's libavif-bin, with aom), and beside
# each its decoding by avifdec (libavif with libyuv) as NAME.avifdec.png.
# Usage: tools/make_avif_fixtures.sh OUT-FOLDER
set -euo pipefail
out=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

convert -seed 3 -size 67x45 plasma:red-blue -blur 0x1 -depth 8 "$work/src.png"
convert -seed 5 -size 67x45 plasma:green-yellow -blur 0x1 -depth 8 "$work/src2.png"
convert -size 67x45 gradient:white-black "$work/alpha.png"
convert "$work/src.png" "$work/alpha.png" -alpha off -compose CopyOpacity -composite "$work/srca.png"
# Grid cells are at least 64 x 64.
convert -seed 9 -size 128x128 plasma:orange-navy -blur 0x1 -depth 8 "$work/src128.png"

enc() { # NAME avifenc-options... INPUTS...
  local name=$1
  shift
  avifenc --min 20 --max 20 -s 8 "$@" "$out/$name.avif" >/dev/null
  avifdec "$out/$name.avif" "$out/$name.avifdec.png" >/dev/null
}
enc yuv420_8bit_full -d 8 -y 420 -r full "$work/src.png"
enc yuv422_10bit_limited -d 10 -y 422 -r limited "$work/src.png"
enc yuv444_12bit_bt709 -d 12 -y 444 -r full --cicp 1/13/1 "$work/src.png"
enc yuv420_10bit_bt2020_limited -d 10 -y 420 -r limited --cicp 9/16/9 "$work/src.png"
enc monochrome_8bit -d 8 -y 400 "$work/src.png"
enc monochrome_12bit_limited -d 12 -y 400 -r limited "$work/src.png"
enc alpha_8bit -d 8 -y 420 "$work/srca.png"
enc alpha_10bit_premultiplied -d 10 -y 444 --premultiply "$work/srca.png"
enc crop_irot_imir -d 8 -y 444 --irot 1 --imir 1 --crop 4,6,40,30 "$work/src.png"
enc grid_2x2 -d 8 -y 420 --grid 2x2 "$work/src128.png"
enc animated_3frames -d 8 -y 420 "$work/src.png" "$work/src2.png" "$work/src.png"
# avifdec leaves the transformations to its caller: they are applied here in
# the order the file lists them, crop, rotation (90 degrees anticlockwise),
# mirror (left to right).
convert "$out/crop_irot_imir.avifdec.png" -crop 40x30+4+6 +repage -rotate -90 -flop "$out/crop_irot_imir.avifdec.png"
