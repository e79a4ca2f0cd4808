# Cross-builds pal256 for macOS with Zig, which brings macOS's C headers,
# libc++ and a Mach-O linker (see zig-common.cmake). Included by
# macos-arm64.cmake and macos-x64.cmake, which set pal256_zig_cpu (aarch64
# or x86_64) and CMAKE_SYSTEM_PROCESSOR. Nothing here runs a Mach-O
# program: the tests build, and list and run themselves on a Mac.
set(CMAKE_SYSTEM_NAME Darwin)
# macOS 11, so that CMake forms the link line it forms on such a Mac.
set(CMAKE_SYSTEM_VERSION 20.1.0)
set(CMAKE_OSX_SYSROOT "" CACHE PATH "" FORCE)
set(CMAKE_OSX_ARCHITECTURES "" CACHE STRING "" FORCE)

set(pal256_zig_os macos)
include(${CMAKE_CURRENT_LIST_DIR}/zig-common.cmake)

# CMake asks for it on Darwin once a second language (GoogleTest's C) is on;
# LLVM's does the job (Debian package llvm).
include(${CMAKE_CURRENT_LIST_DIR}/llvm-tools.cmake)
find_program(CMAKE_INSTALL_NAME_TOOL
  NAMES llvm-install-name-tool install_name_tool HINTS ${llvm_bindir})
