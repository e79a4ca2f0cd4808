# Linux on 64-bit ARM (arm64): see linux-cross.cmake.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(pal256_triple aarch64-linux-gnu)
set(pal256_qemu aarch64)
set(PAL256_DEBIAN_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
