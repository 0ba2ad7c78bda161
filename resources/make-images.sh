#!/usr/bin/env bash
# Draws the program's three images with ImageMagick (Debian package imagemagick):
#   favicon.ico  64x64 icon, 24 bits per pixel
#   favicon.jpg  64x64 picture for the About dialog
#   load.gif     15x15 busy animation, 8 frames of 100 ms, looping
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Two overlapping sheets of paper, the front one marked with an equals sign.
convert -size 64x64 xc:'#2f6fb3' \
    -fill '#dbe7f5' -stroke '#1d4a7a' -strokewidth 2 -draw 'roundrectangle 8,6 38,46 3,3' \
    -fill white -draw 'roundrectangle 24,18 56,58 3,3' \
    -stroke none -fill '#2f6fb3' -draw 'rectangle 31,32 49,35' -draw 'rectangle 31,40 49,43' \
    "$tmp/logo.png"
convert "$tmp/logo.png" -quality 92 favicon.jpg
# ImageMagick writes 32-bit icons; the icon is written by hand as one 24-bit BMP entry.
convert "$tmp/logo.png" -alpha off -depth 8 rgb:"$tmp/logo.rgb"
python3 - "$tmp/logo.rgb" favicon.ico <<'PY'
import struct, sys
w = h = 64
rgb = open(sys.argv[1], "rb").read()
rows = [rgb[y * w * 3:(y + 1) * w * 3] for y in range(h)]
# BMP rows run bottom-up in BGR order; the AND mask (all opaque) follows, 4-byte aligned rows.
pixels = b"".join(bytes(b for i in range(w) for b in row[i * 3:i * 3 + 3][::-1]) for row in reversed(rows))
mask = b"\0" * (8 * h)
dib = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 24, 0, len(pixels) + len(mask), 0, 0, 0, 0) + pixels + mask
head = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", w, h, 0, 0, 1, 24, len(dib), 22)
open(sys.argv[2], "wb").write(head + dib)
PY

# A dot running round a ring of eight positions.
frames=()
for i in 0 1 2 3 4 5 6 7; do
    args=(-size 15x15 xc:white)
    for j in 0 1 2 3 4 5 6 7; do
        x=$(awk -v j=$j 'BEGIN{printf "%.1f", 7 + 5*cos(j*3.14159265/4)}')
        y=$(awk -v j=$j 'BEGIN{printf "%.1f", 7 + 5*sin(j*3.14159265/4)}')
        if [ $j -eq $i ]; then c='#2f6fb3'; r=2; else c='#b8c8dc'; r=1; fi
        args+=(-fill "$c" -draw "circle $x,$y $(awk -v x=$x -v r=$r 'BEGIN{print x+r}'),$y")
    done
    convert "${args[@]}" "$tmp/f$i.png"
    frames+=("$tmp/f$i.png")
done
convert -delay 10 -loop 0 "${frames[@]}" load.gif
