# What every Zig toolchain here shares (zig-macos.cmake, zig-linux.cmake):
# the pinned Zig (tools/zig; "npm ci --prefix tools/zig"), run through the
# wrappers in zig/ as <pal256_zig_cpu>-<pal256_zig_os>-cc and -c++.
set(pal256_zig ${CMAKE_CURRENT_LIST_DIR}/zig)
set(CMAKE_C_COMPILER ${pal256_zig}/${pal256_zig_cpu}-${pal256_zig_os}-cc)
set(CMAKE_CXX_COMPILER ${pal256_zig}/${pal256_zig_cpu}-${pal256_zig_os}-c++)
set(CMAKE_AR ${pal256_zig}/zig-ar CACHE FILEPATH "" FORCE)
set(CMAKE_RANLIB ${pal256_zig}/zig-ranlib CACHE FILEPATH "" FORCE)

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
