# Linux on 32-bit x86 (i386): see linux-cross.cmake.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(pal256_triple i686-linux-gnu)
set(pal256_qemu i386)
set(PAL256_DEBIAN_ARCHITECTURE i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
