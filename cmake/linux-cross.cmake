# Cross-builds pal256 for another Linux CPU with Debian's cross compilers
# (packages g++-<triple>), and runs what it built under qemu-user (package
# qemu-user). Included by one small file per CPU, which sets
# CMAKE_SYSTEM_PROCESSOR, pal256_triple, pal256_qemu (qemu's name for the
# CPU) and PAL256_DEBIAN_ARCHITECTURE.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${pal256_triple}-gcc)
set(CMAKE_CXX_COMPILER ${pal256_triple}-g++)

set(pal256_sysroot /usr/${pal256_triple})
set(CMAKE_FIND_ROOT_PATH ${pal256_sysroot})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests, and the test discovery at build time, run under qemu with the cross
# compiler's libraries. LD_LIBRARY_PATH keeps the guest's C library in the
# sysroot too: the host's loader cache could otherwise send it to a host
# library of the same CPU (/lib32 for i386) while its loader comes from the
# sysroot, a pair that hangs in fork().
find_program(PAL256_QEMU_${pal256_qemu} NAMES qemu-${pal256_qemu})
if(PAL256_QEMU_${pal256_qemu})
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PAL256_QEMU_${pal256_qemu}}
    -L ${pal256_sysroot} -E LD_LIBRARY_PATH=/lib
    CACHE STRING "The command that runs a program built here")
endif()
