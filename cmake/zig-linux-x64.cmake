# Linux (musl) on x86-64 with Zig, for the macOS compiler's arithmetic: see
# zig-linux.cmake.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(pal256_zig_cpu x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/zig-linux.cmake)
