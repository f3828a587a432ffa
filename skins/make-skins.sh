#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Draws the shipped skin pictures with ImageMagick. The pictures are committed;
# run this only to change them. Each picture has soft, anti-aliased alpha edges.
set -euo pipefail
cd "$(dirname "$0")/Glyphora"
mkdir -p Classic Winter Glass Night Paper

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

# slate W H colour out: a dark plate with a thin light rim
slate() {
  local w=$1 h=$2 c=$3 out=$4
  convert -size ${w}x${h} xc:none -fill "$c" -stroke 'rgba(200,210,230,0.55)' -strokewidth 2 \
    -draw "roundrectangle 2,2 $((w - 3)),$((h - 3)) 8,8" \
    -fill 'rgba(255,255,255,0.06)' -stroke none -draw "roundrectangle 6,6 $((w - 7)),$((h / 2)) 6,6" \
    -depth 8 -define png:color-type=6 "$out"
}

# moon D colour out: a dark disc with a pale crescent along its left edge
moon() {
  local d=$1 c=$2 out=$3
  local m=$((d / 2)) r=$((d / 2 - 3))
  convert -size ${d}x${d} xc:none -fill '#d8d4b0' -draw "circle $m,$m $m,3" \
    -fill "$c" -draw "circle $((m + r / 6)),$((m - r / 10)) $((m + r / 6)),$((m - r / 10 - r + 4))" \
    \( -size ${d}x${d} xc:none -fill white -draw "circle $m,$m $m,3" \) -compose DstIn -composite \
    -depth 8 -define png:color-type=6 "$out"
}

# hexagon W H colour out: a flat-sided hexagon
hexagon() {
  local w=$1 h=$2 c=$3 out=$4
  local q=$((w / 4)) m=$((h / 2))
  convert -size ${w}x${h} xc:none -fill "$c" -stroke 'rgba(255,255,255,0.35)' -strokewidth 2 \
    -draw "polygon 2,$m $((q + 1)),2 $((w - q - 2)),2 $((w - 3)),$m $((w - q - 2)),$((h - 3)) $((q + 1)),$((h - 3))" \
    -depth 8 -define png:color-type=6 "$out"
}

# note W H colour out: a light paper note with a folded corner
note() {
  local w=$1 h=$2 c=$3 out=$4
  local f=$((h / 4))
  convert -size ${w}x${h} xc:none -fill "$c" \
    -draw "polygon 4,4 $((w - 5)),4 $((w - 5)),$((h - f - 5)) $((w - f - 5)),$((h - 5)) 4,$((h - 5))" \
    -fill 'rgba(0,0,0,0.18)' -draw "polygon $((w - 5)),$((h - f - 5)) $((w - f - 5)),$((h - f - 5)) $((w - f - 5)),$((h - 5))" \
    \( +clone -background black -shadow 40x2+1+2 \) +swap -background none -compose Over -layers merge +repage \
    -gravity northwest -extent ${w}x${h} -depth 8 -define png:color-type=6 "$out"
}

# tag W H colour out: a luggage tag, pointed at the left, with a hole
tag() {
  local w=$1 h=$2 c=$3 out=$4
  local m=$((h / 2)) p=$((h / 2))
  convert -size ${w}x${h} xc:none -fill "$c" -stroke 'rgba(90,90,90,0.6)' -strokewidth 2 \
    -draw "polygon 3,$m $p,3 $((w - 4)),3 $((w - 4)),$((h - 4)) $p,$((h - 4))" \
    -fill black -stroke none -draw "circle $((p - 4)),$m $((p + 2)),$m" -transparent black \
    -depth 8 -define png:color-type=6 "$out"
}

# ticket W H colour out: a light ticket with round notches on both sides
ticket() {
  local w=$1 h=$2 c=$3 out=$4
  local m=$((h / 2)) n=$((h / 6))
  convert -size ${w}x${h} xc:none -fill "$c" -draw "roundrectangle 2,2 $((w - 3)),$((h - 3)) 6,6" \
    -fill black -draw "circle 2,$m $((2 + n)),$m" -draw "circle $((w - 3)),$m $((w - 3 - n)),$m" -transparent black \
    -stroke 'rgba(120,90,40,0.5)' -strokewidth 1 -fill none -draw "line $((w / 5)),6 $((w / 5)),$((h - 7))" \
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
slate 190 80 '#23262e' Night/slate-190.png
moon 120 '#141c33' Night/moon-120.png
hexagon 150 120 '#2b1f3a' Night/hex-150.png
note 170 110 '#fff3b0' Paper/note-170.png
tag 200 80 '#f4f1ea' Paper/tag-200.png
ticket 160 70 '#ffe2c6' Paper/ticket-160.png
