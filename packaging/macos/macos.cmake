# The macOS release, made on Linux: both slices built with Zig by their
# presets (macos-arm64 and macos-x64) in folders of this build, without
# tests, joined by llvm-lipo into one universal pal256, and packed with the
# manual page, the README and the licence as pal256-<version>-macos.tar.gz
# in this build folder, the same bytes from every build of a commit.
# Included from the top-level CMakeLists.txt when PAL256_MACOS_UNIVERSAL is
# on (the "macos" preset). The slices' tests are built by the slice presets
# themselves, in their own folders.
include(${PROJECT_SOURCE_DIR}/cmake/llvm-tools.cmake)
find_program(PAL256_LIPO NAMES llvm-lipo lipo HINTS ${llvm_bindir} REQUIRED)

set(previous "")
set(slices "")
foreach(slice arm64 x64)
  add_custom_target(macos_${slice} ALL
    COMMAND ${CMAKE_COMMAND} --preset macos-${slice} -B ${PROJECT_BINARY_DIR}/${slice}
      -DPAL256_BUILD_TESTS=OFF
    COMMAND ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR}/${slice} --target pal256
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    BYPRODUCTS ${PROJECT_BINARY_DIR}/${slice}/pal256
    COMMENT "Building the macOS ${slice} slice"
    USES_TERMINAL VERBATIM)
  # One slice at a time: each slice's own Ninja build uses every core.
  if(previous)
    add_dependencies(macos_${slice} ${previous})
  endif()
  set(previous macos_${slice})
  list(APPEND slices ${PROJECT_BINARY_DIR}/${slice}/pal256)
endforeach()

set(name pal256-${PROJECT_VERSION}-macos)
add_custom_target(macos_package ALL
  COMMAND ${PAL256_LIPO} -create ${slices} -output ${PROJECT_BINARY_DIR}/universal/pal256
  COMMAND ${CMAKE_COMMAND}
    -DBINARY=${PROJECT_BINARY_DIR}/universal/pal256
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DOUTPUT_DIR=${PROJECT_BINARY_DIR}
    -DNAME=${name}
    -DEPOCH=${PAL256_SOURCE_DATE_EPOCH}
    -P ${PROJECT_SOURCE_DIR}/packaging/tarball.cmake
  BYPRODUCTS ${PROJECT_BINARY_DIR}/${name}.tar.gz
  COMMENT "Packing ${name}.tar.gz"
  VERBATIM)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/universal)
add_dependencies(macos_package ${previous})
