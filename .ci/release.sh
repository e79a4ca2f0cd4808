# CI steps for the release: made once by its own command, then each
# artefact checked as a user would take it. Sourced by .ci/run, which runs
# each function as a gate; `frozen`, `reference_files`, `$scratch` and
# `$version` come from there.

dist=build/dist

# The release's Linux CPUs: Debian's name, the tarball's, qemu's.
release_cpus=(amd64:x86_64:x86_64 arm64:aarch64:aarch64 armhf:armhf:arm i386:i686:i386
  s390x:s390x:s390x riscv64:riscv64:riscv64 ppc64el:ppc64le:ppc64le)

release_build() {
  cmake --workflow --preset release
}

# build/dist holds exactly the release, and its checksums check out.
release_sums_check() {
  local expected="pal256-$version.tar.gz" cpu arch name files
  for cpu in "${release_cpus[@]}"; do
    IFS=: read -r arch name _ <<<"$cpu"
    expected+=" pal256-$version-$name-linux.tar.gz pal256_${version}_$arch.deb"
  done
  expected+=" pal256-$version-win64.zip pal256-$version-macos.tar.gz"
  expected+=" pal256-$version-web.html SHA256SUMS"
  expected=$(tr ' ' '\n' <<<"$expected" | sort | tr '\n' ' ')
  files=$(ls "$dist" | sort | tr '\n' ' ')
  [ "$files" = "$expected" ] || { echo "build/dist holds: $files"; return 1; }
  # One line for every file but the list itself.
  [ "$(wc -l <"$dist/SHA256SUMS")" -eq $(($(wc -w <<<"$expected") - 1)) ] ||
    { cat "$dist/SHA256SUMS"; return 1; }
  (cd "$dist" && sha256sum --strict -c SHA256SUMS)
}

# Each static tarball holds its folder with pal256, the manual page, README
# and licence; its pal256 has no program interpreter and needs no library,
# and, run under qemu in a root that holds nothing but it, with the clock
# frozen at several seconds (past 2038 among them), writes exactly the files
# the regular build writes then.
static_tarball_check() {
  local shim="$scratch/enter_root.so" cpu arch name qemu folder tarball files
  cc -shared -fPIC -O2 -o "$shim" .ci/enter_root.c || return 1
  local unpacked
  unpacked=$(mktemp -d -p "$scratch")
  for cpu in "${release_cpus[@]}"; do
    IFS=: read -r arch name qemu <<<"$cpu"
    folder="pal256-$version-$name-linux"
    tarball="$dist/$folder.tar.gz"
    files=$(tar -tzf "$tarball" | sort | tr '\n' ' ')
    [ "$files" = "$folder/ $folder/LICENSE $folder/README.md $folder/pal256 $folder/pal256.1 " ] ||
      { echo "$tarball holds: $files"; return 1; }
    tar -xzf "$tarball" -C "$unpacked"
    local binary="$unpacked/$folder/pal256"
    ! readelf -lW "$binary" | grep -q 'INTERP' || { readelf -lW "$binary"; return 1; }
    ! readelf -dW "$binary" | grep -q 'NEEDED' || { readelf -dW "$binary"; return 1; }
  done
  local second expected root
  # The root holds nothing else: there the regular, dynamically linked
  # build is found but cannot start, for want of its program interpreter.
  local refused
  root=$(mktemp -d -p "$scratch")
  cp build/release/pal256 "$root/pal256"
  refused=$(preload_first=$shim PAL256_ROOT=$root frozen 0 qemu-x86_64 -U LD_PRELOAD \
    /pal256 2>&1) && { echo "a dynamically linked pal256 ran in the root"; return 1; }
  grep -q "^qemu-x86_64: Could not open '/lib64/ld-linux-x86-64.so.2'" <<<"$refused" ||
    { echo "in the root: $refused"; return 1; }
  for second in 0 1797206400 2208988800 4294967301; do
    expected=$(mktemp -d -p "$scratch")
    reference_files "$second" "$expected" || return 1
    for cpu in "${release_cpus[@]}"; do
      IFS=: read -r arch name qemu <<<"$cpu"
      root=$(mktemp -d -p "$scratch")
      cp "$unpacked/pal256-$version-$name-linux/pal256" "$root/pal256"
      # qemu chroots into the root (.ci/enter_root.c) once it and libfaketime
      # are loaded; the program it runs gets no LD_PRELOAD.
      preload_first=$shim PAL256_ROOT=$root frozen "$second" "qemu-$qemu" -U LD_PRELOAD /pal256 ||
        { echo "$name at $second: status $?"; return 1; }
      rm "$root/pal256"
      diff -r "$expected" "$root" || { echo "$name at $second differs"; return 1; }
    done
  done
}

# The source tarball holds exactly the files git holds, under one folder,
# and, unpacked where there is no git tree, builds and runs with the
# README's command and passes every test with its other one.
source_tarball_check() {
  local tarball="$dist/pal256-$version.tar.gz" folder="pal256-$version" listed held
  listed=$(tar -tzf "$tarball" | grep -v '/$' | sort)
  held=$(git ls-files | sed "s|^|$folder/|" | sort)
  [ "$listed" = "$held" ] || { diff <(echo "$held") <(echo "$listed"); return 1; }
  local unpacked="$scratch/source"
  mkdir -p "$unpacked"
  tar -xzf "$tarball" -C "$unpacked"
  (cd "$unpacked/$folder" && ! git rev-parse --git-dir 2>/dev/null &&
    cmake --preset tool && cmake --build --preset tool && ./build/tool/pal256 &&
    [ "$(ls pal256_*.pcx act256_*.act | wc -l)" -eq 2 ] &&
    cmake --workflow --preset test)
}

# A fresh clone of this commit makes the release again, with the same
# bytes as the release made in this tree.
release_reproducible_check() {
  local copy="$scratch/clone"
  git clone -q "$PWD" "$copy"
  (cd "$copy" && cmake --workflow --preset release) >"$scratch/clone.log" 2>&1 ||
    { tail -30 "$scratch/clone.log"; return 1; }
  diff "$dist/SHA256SUMS" "$copy/$dist/SHA256SUMS"
}
