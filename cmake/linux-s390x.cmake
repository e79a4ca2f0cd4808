# Linux on IBM Z (s390x), big-endian: see linux-cross.cmake.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(pal256_triple s390x-linux-gnu)
set(pal256_qemu s390x)
set(PAL256_DEBIAN_ARCHITECTURE s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
