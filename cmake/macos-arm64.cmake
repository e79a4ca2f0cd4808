# macOS on Apple silicon (arm64), with Zig: see zig-macos.cmake.
set(CMAKE_SYSTEM_PROCESSOR arm64)
set(pal256_zig_cpu aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/zig-macos.cmake)
