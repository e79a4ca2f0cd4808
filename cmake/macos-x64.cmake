# macOS on Intel (x86_64), with Zig: see zig-macos.cmake.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(pal256_zig_cpu x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/zig-macos.cmake)
