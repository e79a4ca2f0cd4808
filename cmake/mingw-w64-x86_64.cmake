# Cross-builds pal256 for 64-bit Windows with MinGW-w64 (Debian packages
# g++-mingw-w64-x86-64 and mingw-w64), and runs what it built under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_prefix x86_64-w64-mingw32)
# The "posix" thread model: GoogleTest needs std::mutex.
set(CMAKE_C_COMPILER ${mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_prefix}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests, and the test discovery at build time, run through Wine.
find_program(PAL256_WINE NAMES wine wine64)
if(PAL256_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PAL256_WINE})
endif()
