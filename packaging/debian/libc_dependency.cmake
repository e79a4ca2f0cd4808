# The Debian dependency of a pal256 binary on the C library, read off the
# binary itself: libc6 at the newest GLIBC_ symbol version it uses. This is
# what dpkg-shlibdeps finds from libc6's symbols file, and works for a binary
# of another architecture, whose libraries dpkg-shlibdeps does not know.
# The binary may need no shared library beyond the C library and its loader.
#
# Included by cpack (pal256_libc_dependency), or run to print the result:
#   cmake -DBINARY=path/to/pal256 [-DREADELF=readelf] -P libc_dependency.cmake

function(pal256_libc_dependency binary readelf result)
  execute_process(COMMAND "${readelf}" --dynamic --dyn-syms --wide "${binary}"
    OUTPUT_VARIABLE elf RESULT_VARIABLE status ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot read ${binary}: ${error}")
  endif()
  string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${elf}")
  foreach(library IN LISTS needed)
    if(NOT library MATCHES "\\[(libc\\.so\\.6|ld-linux[-a-z0-9_]*\\.so\\.[0-9]+|ld64\\.so\\.[0-9]+)\\]")
      message(FATAL_ERROR "${binary} needs more than the C library: ${library}")
    endif()
  endforeach()
  string(REGEX MATCHALL "@GLIBC_[0-9.]+" versions "${elf}")
  set(newest "")
  foreach(version IN LISTS versions)
    string(SUBSTRING "${version}" 7 -1 version)
    if(newest STREQUAL "" OR version VERSION_GREATER newest)
      set(newest "${version}")
    endif()
  endforeach()
  if(newest STREQUAL "")
    message(FATAL_ERROR "${binary} uses no versioned C library symbol")
  endif()
  set(${result} "libc6 (>= ${newest})" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT DEFINED READELF)
    set(READELF readelf)
  endif()
  pal256_libc_dependency("${BINARY}" "${READELF}" dependency)
  message("${dependency}")
endif()
