# Run by cpack once the files are installed into its staging directory and
# before they are packed.

# gzip_in_place(FILE): gzip -9n, which leaves no name or time in the result.
function(gzip_in_place file)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot compress ${file}")
  endif()
endfunction()

set(staging "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")

if(CPACK_GENERATOR STREQUAL "DEB")
  # Debian ships manual pages and changelogs compressed, and a package's
  # licence as a machine-readable copyright file.
  file(GLOB_RECURSE pages "${staging}/*/share/man/man*/*.[1-9]")
  foreach(page IN LISTS pages)
    gzip_in_place("${page}")
  endforeach()
  # As Debian's own packages: no compiler version notes in the binaries.
  file(GLOB binaries "${staging}/*/bin/*")
  if(binaries)
    execute_process(COMMAND "${PAL256_STRIP}" --remove-section=.comment ${binaries}
      RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "cannot strip ${binaries}")
    endif()
  endif()
  set(doc "${staging}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/pal256")
  file(MAKE_DIRECTORY "${doc}")
  file(COPY_FILE "${PAL256_SOURCE_DIR}/packaging/debian/copyright" "${doc}/copyright")
  file(COPY_FILE "${PAL256_BINARY_DIR}/packaging/debian/changelog" "${doc}/changelog")
  gzip_in_place("${doc}/changelog")
endif()

# The same modes and time stamp for everything packed, whatever the umask
# and the clock were when the files were made.
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${staging}/*")
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY "${entry}")
    file(CHMOD "${entry}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE
      OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  elseif(entry MATCHES "/bin/[^/]+$|\\.exe$")
    file(CHMOD "${entry}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE
      OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  else()
    file(CHMOD "${entry}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ
      WORLD_READ)
  endif()
endforeach()
execute_process(
  COMMAND touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" "${staging}" ${entries}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot set the time stamps in ${staging}")
endif()
