#!/usr/bin/env bash
# Measures what a pal256 run costs against the least a process can do, and
# prints the ratios beside their targets:
#   - generating a palette, against the same number of bare draws of the
#     random source (Google Benchmark, median of repetitions);
#   - a whole run, against bench/minimal_writer.c, which reads the clock and
#     saves the same two file sizes the same way: instructions counted by
#     callgrind (repeatable on a noisy machine) and the median wall time of
#     many alternating runs, each creating its two files;
#   - the static pal256 of the Linux tarballs (linked with -static, no
#     dynamic loading), against the same floor: instructions and wall time,
#     no target;
#   - a run that replaces the files an earlier run of the same second wrote
#     (pal256 flushes them to the disk before the rename; the minimal writer
#     does not), against a run that creates them: wall time, no target;
#   - where the web preset has built the browser page: one palette in its
#     WebAssembly core against native code (no target), and the time from
#     opening the page to the frame with its first palette against its
#     static copy (the same markup and styles, no script), in headless
#     Chromium and Firefox ESR (bench/web_bench.mjs): target 1.1 in both;
#     against bench/bare_page.html, no target;
#   - pictures in a palette (bench/picture_bench.cpp makes them: a 1- and a
#     16-megapixel plasma fractal, photo-like, and pixel art of the same
#     sizes): the native mapping against Pillow's quantize(palette=...)
#     (the mapping alone) and ImageMagick's -remap (the whole command, the
#     picture read and the result thrown away: it cannot time the mapping
#     alone), without dithering and with Floyd-Steinberg; and the page's
#     mapping in both browsers. Targets, on the 1-megapixel photo: native
#     Floyd-Steinberg no slower than Pillow's, native nearest within 2x of
#     Pillow's, the page within 2x of native; and, on the 16-megapixel
#     photo, no task of the page longer than 100 ms while it takes and
#     maps it;
#   - the search for the seconds whose palettes come nearest to the
#     1-megapixel photo's colours, over a day, against the plain search of
#     every bin against entries 1 to 255 (picture_bench checks both find
#     the same): target 0.25.
#
# Needs: cmake, g++, libbenchmark-dev, valgrind, python3-pil, imagemagick
#   (apt-get install cmake g++ libbenchmark-dev valgrind python3-pil imagemagick)
# Usage: bench/run.sh [ROUNDS]   (alternating rounds, default 2000)
#   (EARLIER=PAGE.html: the page's benchmark also opens that earlier build
#   of the page beside it; bench/web_bench.mjs says how)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-2000}

cmake --workflow --preset bench >/dev/null
build=$PWD/build/bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== microbenchmarks"
"$build/bench/palette_bench" --benchmark_repetitions=9 \
  --benchmark_report_aggregates_only=true | tee "$work/micro.txt" | grep -E '^BM_.*_median'
median_ns() { awk -v name="$1_median" '$1 == name { print $2 }' "$work/micro.txt"; }
generate=$(median_ns BM_GeneratePalette)
draws=$(median_ns BM_BareDraws)
make_both=$(median_ns BM_MakeBothFiles)

echo "== instructions (callgrind, one run each)"
instructions() {
  (cd "$work" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" 2>&1) |
    awk '/Collected/ { print $4 }'
}
pal256_ir=$(instructions "$build/pal256")
rm -f "$work"/*
floor_ir=$(instructions "$build/bench/minimal_writer")
rm -f "$work"/*
static_ir=$(instructions "$build/static/pal256")
rm -f "$work"/*
echo "pal256 $pal256_ir, minimal writer $floor_ir, static pal256 $static_ir"

echo "== wall time (alternating runs, each in an empty directory)"
wall=$(cd "$work" && "$build/bench/alternate_runs" "$rounds" new \
  "$build/bench/minimal_writer" "$build/pal256")
echo "$wall"

echo "== wall time of the static pal256 (alternating runs, each in an empty directory)"
static_wall=$(cd "$work" && "$build/bench/alternate_runs" "$rounds" new \
  "$build/bench/minimal_writer" "$build/static/pal256")
echo "$static_wall"

echo "== wall time of runs that replace an earlier run's files"
replacing=$(cd "$work" && "$build/bench/alternate_runs" "$rounds" replace \
  "$build/bench/minimal_writer" "$build/pal256")
echo "$replacing"
# The median of pal256 in each, in microseconds.
pal256_us() { sed -n 's/.*, [^ ]* \([0-9]*\) us, ratio.*/\1/p' <<<"$1"; }
new_us=$(pal256_us "$wall")
replace_us=$(pal256_us "$replacing")

echo "== ratios"
ratio() { awk -v a="$1" -v b="$2" -v target="$3" -v what="$4" 'BEGIN {
  r = a / b; printf "%-44s %6.3f  (target <= %s) %s\n", what, r, target, (r <= target ? "ok" : "OVER") }'; }
ratio "$generate" "$draws" 2 "palette generation / bare draws"
ratio "$pal256_ir" "$floor_ir" 1.4 "run instructions / minimal writer"
wall_ratio=$(echo "$wall" | awk '{ print $NF }')
ratio "$wall_ratio" 1 1.15 "run wall time / minimal writer"
# A ratio with no target, and why it has none.
untargeted() { awk -v a="$1" -v b="$2" -v what="$3" -v why="$4" 'BEGIN {
  printf "%-44s %6.3f  (%s)\n", what, a / b, why }'; }
untargeted "$static_ir" "$floor_ir" "static run instructions / minimal writer" "no target"
untargeted "$(echo "$static_wall" | awk '{ print $NF }')" 1 \
  "static run wall time / minimal writer" "no target"
untargeted "$replace_us" "$new_us" "replacing run / creating run" \
  "no target: the flush to the disk"

echo "== pictures in a palette (milliseconds, median of 5)"
mkdir "$work/pictures"
"$build/bench/picture_bench" "$work/pictures" | tee "$work/pictures.txt"
/usr/bin/python3 bench/picture_bench.py "$work/pictures" "$work/pictures/palette.act" |
  tee -a "$work/pictures.txt"
# Debian's ImageMagick 6, by its own name: a convert earlier on the PATH
# may be something else.
magick=$(command -v convert-im6.q16 || command -v convert)
for picture in photo_1mp photo_16mp pixel_1mp pixel_16mp; do
  for dither in None FloydSteinberg; do
    start=$(date +%s%N)
    "$magick" "$work/pictures/$picture.pam" -dither "$dither" -remap "$work/pictures/palette.png" null:
    method=$([ "$dither" = None ] && echo nearest || echo floyd-steinberg)
    echo "imagemagick $picture $method $(( ($(date +%s%N) - start) / 1000000 ))" |
      tee -a "$work/pictures.txt"
  done
done
time_of() { awk -v who="$1" -v what="$2" -v how="$3" '$1 == who && $2 == what && $3 == how { print $4 }' "$work/pictures.txt"; }

# The browser page, where the web preset has built it and its tools are in.
page=build/web/src/web/pal256.html
if [ -f "$page" ] && [ -d tools/web/node_modules ] && [ -x /usr/bin/chromium ] &&
  [ -x /usr/bin/firefox-esr ]; then
  echo "== the browser page"
  PICTURES="$work/pictures" node bench/web_bench.mjs "$page" | tee "$work/web.txt"
  wasm=$(sed -n 's/^wasm palette and both files: \([0-9]*\) ns$/\1/p' "$work/web.txt")
  untargeted "$wasm" "$make_both" "one palette, WebAssembly (node) / native" "no target"
  for browser in chromium firefox; do
    line=$(grep "^$browser, opening to first palette: " "$work/web.txt")
    copy=$(sed -n 's/.*ratio to the static copy \([0-9.]*\),.*/\1/p' <<<"$line")
    bare=$(sed -n 's/.*to the bare page \([0-9.]*\)$/\1/p' <<<"$line")
    ratio "$copy" 1 1.1 "first palette, $browser / the page's static copy"
    untargeted "$bare" 1 "first palette, $browser / bare page" "no target"
  done
fi

photo=photo_1mp
ratio "$(time_of native $photo floyd-steinberg)" "$(time_of pillow $photo floyd-steinberg)" 1 \
  "picture, Floyd-Steinberg: native / Pillow"
ratio "$(time_of native $photo nearest)" "$(time_of pillow $photo nearest)" 2 \
  "picture, nearest: native / Pillow"
for browser in chromium firefox; do
  longest=$(awk -v b="$browser" '$1 == b && $3 == "photo_16mp" && $4 == "longest" { print $6 }' \
    "$work/web.txt" 2>/dev/null)
  if [ -n "$longest" ]; then
    ratio "$longest" 100 1 "picture 16 MP, $browser: longest task / 100 ms"
  fi
done
for method in nearest floyd-steinberg ordered; do
  for browser in chromium firefox; do
    page_ms=$(awk -v b="$browser" -v m="$method" -v p="$photo" \
      '$1 == b && $2 == "page" && $3 == p && $4 == m { print $5 }' "$work/web.txt" 2>/dev/null)
    if [ -n "$page_ms" ]; then
      ratio "$page_ms" "$(time_of native $photo "$method")" 2 "picture, $method: $browser page / native"
    fi
  done
done
search_ms() { awk -v how="$1" '$1 == "native" && $2 == "search" && $4 == how { print $5 }' "$work/pictures.txt"; }
ratio "$(search_ms quick)" "$(search_ms plain)" 0.25 "search of a day, 1 MP photo: quick / plain"
for browser in chromium firefox; do
  page_ms=$(awk -v b="$browser" '$1 == b && $2 == "page" && $3 == "search" { print $5 }' \
    "$work/web.txt" 2>/dev/null)
  if [ -n "$page_ms" ]; then
    ratio "$page_ms" "$(search_ms quick)" 2 "search of a day, 1 MP photo: $browser page / native"
  fi
done
