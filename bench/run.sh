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
#     against bench/bare_page.html, no target.
#
# Needs: cmake, g++, libbenchmark-dev, valgrind
#   (apt-get install cmake g++ libbenchmark-dev valgrind)
# Usage: bench/run.sh [ROUNDS]   (alternating rounds, default 2000)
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

# The browser page, where the web preset has built it and its tools are in.
page=build/web/src/web/pal256.html
if [ -f "$page" ] && [ -d tools/web/node_modules ] && [ -x /usr/bin/chromium ] &&
  [ -x /usr/bin/firefox-esr ]; then
  echo "== the browser page"
  node bench/web_bench.mjs "$page" | tee "$work/web.txt"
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
