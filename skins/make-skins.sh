#!/usr/bin/env bash
# Draws the shipped skin pictures with ImageMagick. The pictures are committed;
# run this only to change them. Each picture has soft, anti-aliased alpha edges.
set -euo pipefail
cd "$(dirname "$0")/Glyphora"
mkdir -p Classic Winter Glass

# panel W H radius colour1 colour2 out
panel() {
  local w=$1 h=$2 r=$3 c1=$4 c2=$5 out=$6
  local iw=$((w - 16)) ih=$((h - 16))
  convert -size ${iw}x${ih} gradient:"$c1"-"$c2" -alpha set \
    \( -size ${iw}x${ih} xc:none -fill white -draw "roundrectangle 0,0 $((iw - 1)),$((ih - 1)) $r,$r" \) \
    -compose DstIn -composite \
    \( +clone -background black -shadow 55x2+0+2 \) +swap -background none -compose Over -layers merge +repage \
    -gravity center -background none -extent ${w}x${h} \
    -depth 8 -define png:color-type=6 "$out"
}

# glass W H out: a see-through pill with a bright rim
glass() {
  local w=$1 h=$2 out=$3
  local r=$((h / 2 - 4))
  convert -size ${w}x${h} xc:none \
    -fill 'rgba(255,255,255,0.28)' -stroke 'rgba(255,255,255,0.85)' -strokewidth 2 \
    -draw "roundrectangle 3,3 $((w - 4)),$((h - 4)) $r,$r" \
    -fill 'rgba(255,255,255,0.35)' -stroke none \
    -draw "roundrectangle 10,6 $((w - 11)),$((h / 2 - 2)) $((r / 2)),$((r / 2))" \
    -depth 8 -define png:color-type=6 "$out"
}

# flake W H colour out: a round badge with a ring and soft edge
badge() {
  local w=$1 h=$2 c=$3 out=$4
  local cx=$((w / 2)) cy=$((h / 2)) rx=$((w / 2 - 3)) ry=$((h / 2 - 3))
  convert -size ${w}x${h} xc:none -fill "$c" -draw "ellipse $cx,$cy $rx,$ry 0,360" \
    -fill none -stroke 'rgba(255,255,255,0.7)' -strokewidth 3 -draw "ellipse $cx,$cy $((rx - 5)),$((ry - 5)) 0,360" \
    -channel A -blur 0x0.8 +channel \
    -depth 8 -define png:color-type=6 "$out"
}

panel 200 100 18 '#3a7bd5' '#1c3f78' Classic/panel-200.png
panel 160 80 14 '#4f9d4f' '#245524' Classic/panel-160.png
panel 120 60 10 '#d5743a' '#7a3411' Classic/panel-120.png
badge 180 90 '#5aa9e6' Winter/frost-180.png
badge 140 70 '#7fc8f8' Winter/frost-140.png
badge 100 100 '#2f6690' Winter/round-100.png
glass 220 90 Glass/pill-220.png
glass 150 60 Glass/pill-150.png
