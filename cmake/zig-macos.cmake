# Cross-builds pal256 for macOS with Zig (pinned in tools/zig; install it
# with "npm ci --prefix tools/zig"), which brings macOS's C headers, libc++
# and a Mach-O linker. Included by macos-arm64.cmake and macos-x64.cmake,
# which set pal256_zig_cpu (aarch64 or x86_64) and CMAKE_SYSTEM_PROCESSOR.
# Nothing here runs a Mach-O program: the tests build, and list and run
# themselves on a Mac.
set(CMAKE_SYSTEM_NAME Darwin)
# macOS 11, so that CMake forms the link line it forms on such a Mac.
set(CMAKE_SYSTEM_VERSION 20.1.0)
set(CMAKE_OSX_SYSROOT "" CACHE PATH "" FORCE)
set(CMAKE_OSX_ARCHITECTURES "" CACHE STRING "" FORCE)

set(pal256_zig ${CMAKE_CURRENT_LIST_DIR}/zig)
set(CMAKE_C_COMPILER ${pal256_zig}/${pal256_zig_cpu}-macos-cc)
set(CMAKE_CXX_COMPILER ${pal256_zig}/${pal256_zig_cpu}-macos-c++)
set(CMAKE_AR ${pal256_zig}/zig-ar CACHE FILEPATH "" FORCE)
set(CMAKE_RANLIB ${pal256_zig}/zig-ranlib CACHE FILEPATH "" FORCE)
# CMake asks for it on Darwin once a second language (GoogleTest's C) is on;
# LLVM's does the job (Debian package llvm-14).
find_program(CMAKE_INSTALL_NAME_TOOL
  NAMES llvm-install-name-tool-14 llvm-install-name-tool install_name_tool)

# Zig writes debug information with absolute paths and object time stamps
# even when optimising; without it two builds of a commit are identical.
set(CMAKE_C_FLAGS_INIT "-g0")
set(CMAKE_CXX_FLAGS_INIT "-g0")
# CMake's compiler check asks the linker to be verbose with -Wl,-v, which
# Zig's linker refuses.
set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/zig-rules.cmake)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
