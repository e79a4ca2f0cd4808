# The packages cpack makes in the build directory: on Linux a Debian
# package (cpack -G DEB), in a Windows build a zip (cpack -G ZIP, whose
# contents packaging/windows/ installs). Included by CMakeLists.txt.
set(PAL256_PACKAGE_MAINTAINER "pal256 maintainers <maintainers@example.invalid>"
  CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_NAME pal256)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "invents 256-colour palettes for indexed-colour art")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Each run invents one 256-colour palette from the clock's current second:\n"
  "black ends, a fixed grey scale and colour ramps built from a table of\n"
  "seed colours. It saves the palette in the working directory as an ACT\n"
  "colour table and as a 16x16 PCX swatch image. The same second always\n"
  "gives the same bytes.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PAL256_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
if(CMAKE_CROSSCOMPILING AND PAL256_DEBIAN_ARCHITECTURE)
  # dpkg-shlibdeps knows the libraries of this machine's own architecture
  # only; for another, the C library version is read off the binary when
  # cpack runs (packaging/cpack_options.cmake.in).
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${PAL256_DEBIAN_ARCHITECTURE})
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR DEB)
endif()
# Run by cpack: the time stamp packages are made with, and the Debian
# documentation files.
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in packaging/debian/changelog @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/cpack_options.cmake.in packaging/cpack_options.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/packaging/cpack_options.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/prepare_package.cmake)
include(CPack)
