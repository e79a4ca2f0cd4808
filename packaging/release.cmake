# The whole release, made on x86-64 Linux by one command,
# cmake --workflow --preset release, into build/dist:
#   pal256-<version>.tar.gz                    the sources, from the git tree
#   pal256-<version>-<cpu>-linux.tar.gz        a static pal256 per Linux CPU
#   pal256_<version>_<arch>.deb                a Debian package per Linux CPU
#   pal256-<version>-win64.zip                 Windows
#   pal256-<version>-macos.tar.gz              macOS, universal
#   pal256-<version>-web.html                  the browser page
#   SHA256SUMS                                 in the form sha256sum -c reads
# Each part is built by its own preset in a folder of this build, without
# tests, and packed by the same code as a build of that preset alone.
# Included from the top-level CMakeLists.txt when PAL256_RELEASE is on (the
# "dist" preset).
if(NOT CMAKE_HOST_SYSTEM_NAME STREQUAL "Linux"
   OR NOT CMAKE_HOST_SYSTEM_PROCESSOR MATCHES "^(x86_64|amd64|AMD64)$")
  message(FATAL_ERROR "The release is made on x86-64 Linux: its amd64 package "
    "and x86_64 tarball are this machine's own build.")
endif()
find_package(Git REQUIRED)
if(NOT EXISTS "${PROJECT_SOURCE_DIR}/.git")
  message(FATAL_ERROR "The source tarball is made from the git tree: make the "
    "release in a git clone.")
endif()
execute_process(COMMAND "${GIT_EXECUTABLE}" status --porcelain
  WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE changes)
if(changes)
  message(WARNING "The tree has changes that are not committed: the source "
    "tarball holds the last commit, the other files are built from the tree.")
endif()
find_program(PAL256_NPM NAMES npm REQUIRED)

set(version ${PROJECT_VERSION})
set(dist "${PROJECT_SOURCE_DIR}/build/dist")
set(artefacts "")
set(previous "")

# release_part(NAME COMMAND...): one step of the release, run after the one
# before it (each step's own build uses every core).
function(release_part name)
  add_custom_target(release_${name} ALL ${ARGN}
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
    COMMENT "Release: ${name}"
    USES_TERMINAL VERBATIM)
  if(previous)
    add_dependencies(release_${name} ${previous})
  endif()
  set(previous release_${name} PARENT_SCOPE)
endfunction()

# The sources as git holds them, under the folder pal256-<version>.
set(source_tarball "${PROJECT_BINARY_DIR}/pal256-${version}.tar.gz")
release_part(sources
  COMMAND ${CMAKE_COMMAND} -DGIT=${GIT_EXECUTABLE} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DNAME=pal256-${version} -DOUTPUT=${source_tarball}
    -P ${PROJECT_SOURCE_DIR}/packaging/source_tarball.cmake)
list(APPEND artefacts "${source_tarball}")

# Linux: the package, and the static binary's tarball, of each CPU. The
# x86-64 ones are this machine's own build (the "tool" preset).
foreach(cpu amd64:x86_64:tool arm64:aarch64:linux-arm64 armhf:armhf:linux-armhf
            i386:i686:linux-i386 s390x:s390x:linux-s390x
            riscv64:riscv64:linux-riscv64 ppc64el:ppc64le:linux-ppc64el)
  string(REPLACE ":" ";" cpu "${cpu}")
  list(GET cpu 0 arch)
  list(GET cpu 1 cpu_name)
  list(GET cpu 2 preset)
  set(tree "${PROJECT_BINARY_DIR}/${preset}")
  set(name pal256-${version}-${cpu_name}-linux)
  release_part(${preset}
    COMMAND ${CMAKE_COMMAND} --preset ${preset} -B ${tree}
      -DPAL256_BUILD_TESTS=OFF -DPAL256_STATIC_BINARY=ON
    COMMAND ${CMAKE_COMMAND} --build ${tree}
    COMMAND ${CMAKE_COMMAND} -E chdir ${tree} cpack -G DEB
    COMMAND ${CMAKE_COMMAND} -DBINARY=${tree}/static/pal256
      -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT_DIR=${tree} -DNAME=${name}
      -DEPOCH=${PAL256_SOURCE_DATE_EPOCH} -P ${PROJECT_SOURCE_DIR}/packaging/tarball.cmake)
  list(APPEND artefacts "${tree}/pal256_${version}_${arch}.deb" "${tree}/${name}.tar.gz")
endforeach()

# Windows: the zip of the windows-package preset.
set(tree "${PROJECT_BINARY_DIR}/windows-package")
release_part(windows
  COMMAND ${CMAKE_COMMAND} --preset windows-package -B ${tree}
  COMMAND ${CMAKE_COMMAND} --build ${tree}
  COMMAND ${CMAKE_COMMAND} -E chdir ${tree} cpack -G ZIP)
list(APPEND artefacts "${tree}/pal256-${version}-win64.zip")

# macOS: the universal tarball of the macos preset, built with the Zig that
# tools/zig/package-lock.json pins (installed when it is missing or the
# lock has changed).
set(zig_installed "${PROJECT_SOURCE_DIR}/tools/zig/node_modules/.package-lock.json")
add_custom_command(OUTPUT "${zig_installed}"
  COMMAND ${PAL256_NPM} ci --prefix tools/zig --no-audit --no-fund
  DEPENDS "${PROJECT_SOURCE_DIR}/tools/zig/package-lock.json"
  WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
  COMMENT "Installing Zig (npm ci --prefix tools/zig)"
  USES_TERMINAL VERBATIM)
add_custom_target(release_zig DEPENDS "${zig_installed}")
set(tree "${PROJECT_BINARY_DIR}/macos")
release_part(macos
  COMMAND ${CMAKE_COMMAND} --preset macos -B ${tree}
  COMMAND ${CMAKE_COMMAND} --build ${tree})
add_dependencies(release_macos release_zig)
list(APPEND artefacts "${tree}/pal256-${version}-macos.tar.gz")

# The browser page of the web preset.
set(tree "${PROJECT_BINARY_DIR}/web")
release_part(web
  COMMAND ${CMAKE_COMMAND} --preset web -B ${tree} -DPAL256_WEB_TESTS=OFF
  COMMAND ${CMAKE_COMMAND} --build ${tree}
  COMMAND ${CMAKE_COMMAND} -E copy ${tree}/src/web/pal256.html
    ${tree}/pal256-${version}-web.html)
list(APPEND artefacts "${tree}/pal256-${version}-web.html")

# Everything into build/dist, which holds nothing else, with its checksums.
list(JOIN artefacts "|" artefacts)
release_part(dist
  COMMAND ${CMAKE_COMMAND} -DDIST=${dist} -DARTEFACTS=${artefacts}
    -P ${PROJECT_SOURCE_DIR}/packaging/release_dist.cmake)
