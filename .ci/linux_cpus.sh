# CI steps for the Linux CPUs other than this machine's: cross-built with
# Debian's compilers, tested under qemu-user. Sourced by .ci/run, which runs
# each function as a gate; `frozen`, `reference_files`, `$scratch`,
# `$version`, `$dist` and `release_cpus` come from there.

linux_cpus=(arm64 armhf i386 s390x riscv64 ppc64el)

# The build folder of a CPU's preset.
cpu_build() { echo "build/linux-$1"; }

# How qemu-user runs that folder's pal256: the emulator command CMake found.
cpu_emulator() {
  sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]*=//p' "$(cpu_build "$1")/CMakeCache.txt" |
    tr ';' ' '
}

# The Debian package of CPU $1: that architecture, the C library as its only
# dependency at the version the binary needs, and lintian finds nothing.
# The release holds the package of every CPU here.
cpu_package_check() {
  local arch=$1 deb depends
  deb="$dist/pal256_${version}_$arch.deb"
  [ -f "$deb" ] || { echo "no package $deb"; return 1; }
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || { dpkg-deb -I "$deb"; return 1; }
  depends=$(dpkg-deb -f "$deb" Depends)
  [[ $depends =~ ^libc6\ \(\>=\ 2\.[0-9]+\)$ ]] || { echo "Depends: $depends"; return 1; }
  lintian_clean "$deb"
}

# The C library dependency read off a binary is what dpkg-shlibdeps finds,
# checked where both can be asked: this machine's own package, in the
# release, and the binary it was made from.
libc_dependency_check() {
  local derived found
  derived=$(cmake -DBINARY=build/dist-build/tool/pal256 -P packaging/debian/libc_dependency.cmake 2>&1)
  found=$(dpkg-deb -f "$dist/pal256_${version}_$(dpkg --print-architecture).deb" Depends)
  [ "$derived" = "$found" ] || { echo "derived '$derived', dpkg-shlibdeps '$found'"; return 1; }
}

# Each CPU's pal256 under qemu, with the clock frozen past 2038 and at the
# wrap of 2106, writes what the x86-64 build writes at that second, and
# replaces files of its names dated 2040 (which a 32-bit build without 64-bit
# file times cannot even look at).
cpu_clock_check() {
  local second arch native out name emulator
  for second in 2208988800 4294967301; do  # 2040-01-01, 2106-02-07 06:28:21
    native="$scratch/native-$second"
    reference_files "$second" "$native" || return 1
    for arch in "${linux_cpus[@]}"; do
      read -ra emulator <<<"$(cpu_emulator "$arch")"
      out="$scratch/$arch-$second"
      mkdir -p "$out"
      for name in "$native"/*; do
        echo stale >"$out/${name##*/}"
        touch -d @2208988800 "$out/${name##*/}"
      done
      # qemu's own clock calls are the guest's: libfaketime is loaded into
      # qemu, and kept out of the guest, which could not load it.
      (cd "$out" && frozen "$second" "${emulator[@]}" -U LD_PRELOAD \
        "$OLDPWD/$(cpu_build "$arch")/pal256") ||
        { echo "$arch at $second: status $?"; return 1; }
      diff -r "$native" "$out" || { echo "$arch at $second differs"; return 1; }
    done
  done
}
