#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# make-icon.sh: draws the program's icon, a small stamp (a blue rounded face
# with a white "+7°" on it), as SVG, and renders it to the PNG sizes the
# desktop's icon theme asks for with rsvg-convert (Debian: librsvg2-bin).
# The figures are strokes, not text, so the icon looks the same whatever fonts
# a machine has. Sizes up to 24 px get a plainer drawing of their own (no "+",
# larger figures, no rim), which stays legible in a panel. The results are
# committed, so this only needs to run when the look changes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$here/icons
id=org.calorvane.Calorvane
command -v rsvg-convert >/dev/null || { echo "make-icon.sh: rsvg-convert is missing (apt install librsvg2-bin)" >&2; exit 1; }
mkdir -p "$out"

# svg FACE_RECT RIM FIGURES: one drawing on a 128-unit canvas.
svg() {
  cat <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<!-- SPDX-License-Identifier: GPL-3.0-or-later -->
<!-- Drawn by packaging/make-icon.sh; edit the script, not this file. -->
<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="0 0 128 128">
  <defs>
    <linearGradient id="face" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#4a8ee6"/>
      <stop offset="1" stop-color="#1e3f8c"/>
    </linearGradient>
  </defs>
  $1
  $2
  <g fill="none" stroke-linecap="round" stroke-linejoin="round">
    <g stroke="#191919" transform="translate(0 3)">$3</g>
    <g stroke="#ffffff">$4</g>
  </g>
</svg>
EOF
}

# The large drawing: "+", "7" and "°" as strokes; the shadow strokes are wider.
large_figures() {
  local w=$1
  cat <<EOF
<path stroke-width="$((w * 9 / 10))" d="M17 66 H41 M29 54 V78"/>
<path stroke-width="$w" d="M53 41 H85 L63 91"/>
<circle stroke-width="$((w * 6 / 10))" cx="101" cy="44" r="8"/>
EOF
}
small_figures() {
  local w=$1
  cat <<EOF
<path stroke-width="$w" d="M24 34 H78 L46 100"/>
<circle stroke-width="$((w * 6 / 10))" cx="100" cy="40" r="11"/>
EOF
}

svg '<rect x="6" y="14" width="115" height="99" rx="22" fill="url(#face)"/>' \
    '<rect x="7" y="15" width="113" height="97" rx="21" fill="none" stroke="#ffffff" stroke-opacity="0.45" stroke-width="2"/>' \
    "$(large_figures 16)" "$(large_figures 11)" >"$out/$id.svg"
svg '<rect x="2" y="8" width="124" height="112" rx="20" fill="url(#face)"/>' '' \
    "$(small_figures 26)" "$(small_figures 18)" >"$out/$id-small.svg"

for size in 16 22 24 32 48 64 128 256; do
  src=$out/$id.svg
  [ "$size" -le 24 ] && src=$out/$id-small.svg
  rsvg-convert -w "$size" -h "$size" -o "$out/$id-$size.png" "$src"
done
# The small drawing is only a source of the small PNGs.
rm -f "$out/$id-small.svg"
