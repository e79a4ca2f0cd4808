# CI steps for Windows: pal256.exe cross-built with MinGW-w64 and run under
# Wine. Sourced by .ci/run, which runs each function as a gate; `frozen`,
# `reference_files`, `$scratch`, `$version` and `$dist` come from there.

# The first program on a new server starts Wine's own background services,
# which keep that program's output open as long as the server lives: start
# them here, on /dev/null, so that no later output pipe (CTest's, CMake's
# test discovery) waits on them.
wine_setup() {
  wineboot -i && wineserver -w && wineserver -p &&
    wine cmd.exe /c exit </dev/null >/dev/null 2>&1
}

# pal256.exe under Wine and the Linux pal256 write the same files, byte for
# byte, for the same second, and print nothing; with a directory in the way
# of the PCX name, pal256.exe names that file in one line, exits 1 and
# still saves the ACT file.
windows_run_check() {
  local second linux windows status pcx act
  for second in 1797000000 1800000123 2000000007; do
    linux="$scratch/linux-$second" windows="$scratch/windows-$second"
    reference_files "$second" "$linux/out" || return 1
    mkdir -p "$windows/out"
    status=0
    (cd "$windows/out" && frozen "$second" wine "$OLDPWD/build/windows/pal256.exe" \
      >"$windows/stdout" 2>"$windows/stderr") || status=$?
    [ "$status" -eq 0 ] && [ ! -s "$windows/stdout" ] && [ ! -s "$windows/stderr" ] ||
      { echo "second $second: status $status"; cat "$windows/stderr"; return 1; }
    diff -r "$linux/out" "$windows/out" || return 1

    pcx=$(cd "$linux/out" && echo pal256_*.pcx)
    act=$(cd "$linux/out" && echo act256_*.act)
    rm -rf "$windows/out" && mkdir -p "$windows/out/$pcx"
    status=0
    (cd "$windows/out" && frozen "$second" wine "$OLDPWD/build/windows/pal256.exe" \
      >"$windows/stdout" 2>"$windows/stderr") || status=$?
    [ "$status" -eq 1 ] && [ "$(wc -l <"$windows/stderr")" -eq 1 ] &&
      grep -q "^pal256: cannot write '$pcx': " "$windows/stderr" &&
      cmp "$linux/out/$act" "$windows/out/$act" ||
      { echo "second $second, $pcx a directory: status $status"; cat "$windows/stderr"; return 1; }
  done
}

# Every build reads the clock as 64 bits: 32-bit Windows, whose time_t is
# 32 bits unless asked, builds; a build forced to a 32-bit time_t stops.
time64_check() {
  local dir="$scratch/win32" flags
  for flags in "" -D_USE_32BIT_TIME_T; do
    rm -rf "$dir"
    if cmake -G Ninja -S . -B "$dir" -DCMAKE_SYSTEM_NAME=Windows \
      -DCMAKE_CXX_COMPILER=i686-w64-mingw32-g++-posix -DCMAKE_CXX_FLAGS="$flags" \
      -DPAL256_BUILD_TESTS=OFF >"$dir.log" 2>&1; then
      [ -z "$flags" ] || { echo "configured with $flags"; return 1; }
      cmake --build "$dir" --target pal256 || return 1
    else
      [ -n "$flags" ] && grep -q 'time_t is narrower than 64 bits' "$dir.log" ||
        { cat "$dir.log"; return 1; }
    fi
  done
}

# Four runs of pal256.exe started together at one frozen second, ten times
# over: every run saves both files (other runs holding them open for a
# moment is no failure), the files are exactly the Linux build's, and no
# temporary file is left.
windows_overlap_check() {
  local second=1800000123 linux="$scratch/overlap-linux" out round run failed pid
  local -a pids
  reference_files "$second" "$linux" || return 1
  for round in $(seq 10); do
    out="$scratch/overlap-$round"
    mkdir -p "$out"
    failed=0 pids=()
    for run in 1 2 3 4; do
      (cd "$out" && frozen "$second" wine "$OLDPWD/build/windows/pal256.exe" \
        >"$out.$run.stdout" 2>"$out.$run.stderr") &
      pids+=($!)
    done
    # Each run waited for by its own pid: `wait -n` reports 127 for a job
    # that ended before it was called, which is no failure of the run.
    for pid in "${pids[@]}"; do
      wait "$pid" || failed=$((failed + 1))
    done
    [ "$failed" -eq 0 ] || { echo "round $round: $failed of 4 runs failed"; cat "$out".*.stderr; return 1; }
    diff -r "$linux" "$out" || { echo "round $round"; return 1; }
  done
}

# The release's zip for Windows users: pal256.exe, a read-me and the
# licence, the text files in plain ASCII with CRLF line ends.
windows_zip_check() {
  local zip="$dist/pal256-$version-win64.zip" files name member
  files=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
  [ "$files" = "pal256-$version-win64/LICENSE.txt pal256-$version-win64/README.txt pal256-$version-win64/pal256.exe " ] ||
    { echo "zip holds: $files"; return 1; }
  for name in README.txt LICENSE.txt; do
    member=$(unzip -p "$zip" "pal256-$version-win64/$name" | od -An -tx1 -v | tr -s ' \n' ' ')
    # Every line feed follows a carriage return, and every byte is ASCII.
    [ "$(grep -o ' 0a' <<<"$member" | wc -l)" -eq "$(grep -o ' 0d 0a' <<<"$member" | wc -l)" ] &&
      [ "$(grep -o ' 0a' <<<"$member" | wc -l)" -gt 10 ] ||
      { echo "$name: a line without CRLF"; return 1; }
    ! grep -qE ' [89a-f][0-9a-f]' <<<"$member" || { echo "$name: not plain ASCII"; return 1; }
  done
  unzip -p "$zip" "pal256-$version-win64/README.txt" | grep -q "pal256 $version for Windows" ||
    { echo "README.txt does not name version $version"; return 1; }
}
