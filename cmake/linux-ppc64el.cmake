# Linux on 64-bit POWER, little-endian (ppc64el): see linux-cross.cmake.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(pal256_triple powerpc64le-linux-gnu)
set(pal256_qemu ppc64le)
set(PAL256_DEBIAN_ARCHITECTURE ppc64el)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
