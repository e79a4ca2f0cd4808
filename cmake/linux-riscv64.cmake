# Linux on RISC-V 64-bit (riscv64): see linux-cross.cmake.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(pal256_triple riscv64-linux-gnu)
set(pal256_qemu riscv64)
set(PAL256_DEBIAN_ARCHITECTURE riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
