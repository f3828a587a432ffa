#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# make-icon.sh: draws the program's icon (a small stamp: a blue rounded face with
# a white temperature on it) with ImageMagick. The result is committed, so this
# only needs to run when the look changes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
font=$(fc-match -f '%{file}' 'Liberation Sans:bold')
for size in 48 128 256; do
  s=$(awk "BEGIN { print $size / 128 }")
  px() { awk "BEGIN { printf \"%.1f\", $1 * $s }"; }
  convert -size "${size}x${size}" gradient:'#4a8ee6-#1e3f8c' -alpha set \
    \( -size "${size}x${size}" xc:none -fill white \
       -draw "roundrectangle $(px 6),$(px 14) $(px 121),$(px 113) $(px 22),$(px 22)" \) \
    -compose DstIn -composite -compose Over \
    -fill none -stroke 'rgba(255,255,255,0.45)' -strokewidth "$(px 2)" \
    -draw "roundrectangle $(px 7),$(px 15) $(px 120),$(px 112) $(px 21),$(px 21)" \
    -font "$font" -pointsize "$(px 58)" -gravity center \
    -stroke '#191919' -strokewidth "$(px 5)" -fill '#191919' -annotate "+0+$(px 2)" '+7°' \
    -stroke none -fill white -annotate "+0+$(px 2)" '+7°' \
    "PNG32:$here/icons/calorvane-$size.png"
done
