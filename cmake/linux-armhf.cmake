# Linux on 32-bit ARM with hardware floating point (armhf): see linux-cross.cmake.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(pal256_triple arm-linux-gnueabihf)
set(pal256_qemu arm)
set(PAL256_DEBIAN_ARCHITECTURE armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
