# Linux (musl) on arm64 with Zig, for the macOS compiler's arithmetic: see
# zig-linux.cmake.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(pal256_zig_cpu aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/zig-linux.cmake)
