# Read by CMake before it checks the compilers of the Zig toolchains: a
# plain -v, since Zig's linker refuses CMake's usual -Wl,-v.
set(CMAKE_C_VERBOSE_FLAG "-v")
set(CMAKE_CXX_VERBOSE_FLAG "-v")
