# CI steps for macOS, cross-built with Zig. Nothing here runs a Mach-O
# program, so these check what can be checked without running one, and run
# the same compiler's code for Linux instead. Sourced by .ci/run, which runs
# each function as a gate; `$scratch`, `$version` and `$dist` come from
# there.

# Zig, pinned by tools/zig/package-lock.json.
zig_install() {
  npm ci --prefix tools/zig --no-audit --no-fund
}

# Both slices with their tests, in their own presets' folders: the tests
# are built, not run, and clang-tidy reads the slices' compile commands.
macos_slices_build() {
  local slice
  for slice in arm64 x64; do
    cmake --preset "macos-$slice" && cmake --build --preset "macos-$slice" || return 1
  done
}

# The release's universal binary holds an arm64 and an x86_64 slice; each needs only
# the system library and macOS 11 or older; the arm64 slice (and the x86_64
# one, where the linker signed it too) carries a valid ad-hoc signature; the
# tarball holds the release folder and nothing else.
macos_inspect() {
  local tarball="$dist/pal256-$version-macos.tar.gz" binary files
  binary="$scratch/macos/pal256-$version-macos/pal256"
  mkdir -p "$scratch/macos"
  tar -xzf "$tarball" -C "$scratch/macos"
  files=$(tar -tzf "$tarball" | sort | tr '\n' ' ')
  [ "$files" = "pal256-$version-macos/ pal256-$version-macos/LICENSE pal256-$version-macos/README.md pal256-$version-macos/pal256 pal256-$version-macos/pal256.1 " ] ||
    { echo "tarball holds: $files"; return 1; }
  local lipo
  lipo="$(llvm-config --bindir)/llvm-lipo"
  [ "$("$lipo" -info "$binary" | sed -n 's/^Architectures in the fat file: .* are: //p')" = "x86_64 arm64 " ] ||
    { "$lipo" -info "$binary"; return 1; }
  local arch dylibs minos
  for arch in arm64 x86_64; do
    dylibs=$(llvm-objdump --macho --dylibs-used --arch="$arch" "$binary" | tail -n +2 | awk '{ print $1 }')
    [ "$dylibs" = "/usr/lib/libSystem.B.dylib" ] || { echo "$arch loads: $dylibs"; return 1; }
    minos=$(llvm-objdump --macho --private-headers --arch="$arch" "$binary" |
      awk '/cmd LC_BUILD_VERSION/ { found = 1 } found && $1 == "minos" { print $2; exit }')
    [ -n "$minos" ] && printf '%s\n11.0\n' "$minos" | sort -V -C ||
      { echo "$arch needs macOS $minos"; return 1; }
  done
  python3 .ci/macho_signature.py "$binary" arm64 &&
    python3 .ci/macho_signature.py build/macos-arm64/pal256_tests arm64
}
