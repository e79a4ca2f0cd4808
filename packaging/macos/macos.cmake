# The macOS release, made on Linux: both slices built by their presets
# (macos-arm64 and macos-x64, with Zig), joined by llvm-lipo into one
# universal pal256, and packed with the manual page, the README and the
# licence as pal256-<version>-macos.tar.gz in this build folder, the same
# bytes from every build of a commit. Included from the top-level
# CMakeLists.txt when PAL256_MACOS_UNIVERSAL is on (the "macos" preset).
# llvm-lipo lives beside the other LLVM tools, which Debian's unversioned
# "llvm" package names through llvm-config.
find_program(PAL256_LLVM_CONFIG NAMES llvm-config)
if(PAL256_LLVM_CONFIG)
  execute_process(COMMAND ${PAL256_LLVM_CONFIG} --bindir
    OUTPUT_VARIABLE llvm_bindir OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
find_program(PAL256_LIPO NAMES llvm-lipo lipo HINTS ${llvm_bindir} REQUIRED)
# The slices' tests are built too, unless a build only needs the tarball.
option(PAL256_MACOS_SLICE_TESTS "Build each slice's tests as well" ON)

set(previous "")
foreach(slice arm64 x64)
  add_custom_target(macos_${slice} ALL
    COMMAND ${CMAKE_COMMAND} --preset macos-${slice}
      -DPAL256_BUILD_TESTS=${PAL256_MACOS_SLICE_TESTS}
    COMMAND ${CMAKE_COMMAND} --build --preset macos-${slice}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    COMMENT "Building the macOS ${slice} slice"
    USES_TERMINAL VERBATIM)
  # One slice at a time: each slice's own Ninja build uses every core.
  if(previous)
    add_dependencies(macos_${slice} ${previous})
  endif()
  set(previous macos_${slice})
endforeach()

add_custom_target(macos_package ALL
  COMMAND ${CMAKE_COMMAND}
    -DLIPO=${PAL256_LIPO}
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DSLICES=${PROJECT_SOURCE_DIR}/build/macos-arm64/pal256|${PROJECT_SOURCE_DIR}/build/macos-x64/pal256
    -DOUTPUT_DIR=${PROJECT_BINARY_DIR}
    -DNAME=pal256-${PROJECT_VERSION}-macos
    -DEPOCH=${PAL256_SOURCE_DATE_EPOCH}
    -P ${CMAKE_CURRENT_LIST_DIR}/pack.cmake
  COMMENT "Packing pal256-${PROJECT_VERSION}-macos.tar.gz"
  VERBATIM)
add_dependencies(macos_package ${previous})
