#!/usr/bin/env bash
# Makes the two pictures the README shows, from one real run of pal256:
#   docs/palette.png  the 256 colours as a 16 x 16 grid, entry 0 top left,
#                     read straight from the ACT file as raw RGB;
#   docs/swatch.png   the PCX swatch image as any PCX reader shows it.
# Both are scaled up 16 times with plain pixel copies.
#
# Needs ImageMagick (apt-get install imagemagick) and a built pal256, by
# default the optimised one in build/release (cmake --workflow --preset test).
# Usage: docs/make_pictures.sh [PATH_TO_PAL256]
set -euo pipefail
cd "$(dirname "$0")/.."
tool=$(realpath "${1:-build/release/pal256}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$work" && "$tool")
act=$(find "$work" -name 'act256_*.act')
pcx=$(find "$work" -name 'pal256_*.pcx')

# -strip and no time chunks: the pictures change only when the palette does.
png_options=(-strip -define png:exclude-chunks=date,time)
convert -size 16x16 -depth 8 "rgb:$act" -scale 1600% "${png_options[@]}" docs/palette.png
convert "$pcx" -scale 1600% "${png_options[@]}" docs/swatch.png

number=${act##*act256_}
echo "pictures made from run number ${number%.act}"
