# Builds pal256 for Linux (musl) with the same Zig compiler and flags as the
# macOS build (zig-macos.cmake, zig-common.cmake), so that the generator's
# arithmetic under that compiler can be run here: on x86-64 directly, on
# arm64 under qemu-user. Included by zig-linux-arm64.cmake and
# zig-linux-x64.cmake, which set pal256_zig_cpu and CMAKE_SYSTEM_PROCESSOR.
set(CMAKE_SYSTEM_NAME Linux)

set(pal256_zig_os linux-musl)
include(${CMAKE_CURRENT_LIST_DIR}/zig-common.cmake)

# Zig links musl statically: qemu needs no library folder.
if(NOT pal256_zig_cpu STREQUAL "x86_64")
  find_program(PAL256_QEMU_${pal256_zig_cpu} NAMES qemu-${pal256_zig_cpu})
  if(PAL256_QEMU_${pal256_zig_cpu})
    set(CMAKE_CROSSCOMPILING_EMULATOR ${PAL256_QEMU_${pal256_zig_cpu}}
      CACHE STRING "The command that runs a program built here")
  endif()
endif()
