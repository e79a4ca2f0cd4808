# Run by the macos_package target (macos.cmake): joins the slices into one
# universal binary and packs the release folder, every name, mode, owner and
# time stamp fixed, so that two builds of a commit give the same bytes.
# Takes LIPO, SOURCE_DIR, SLICES (paths joined by "|"), OUTPUT_DIR, NAME and
# EPOCH (seconds since 1970).
string(REPLACE "|" ";" slices "${SLICES}")
set(stage "${OUTPUT_DIR}/${NAME}")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "failed (${result}): ${ARGN}")
  endif()
endfunction()

run("${LIPO}" -create ${slices} -output "${stage}/pal256")
file(COPY_FILE "${SOURCE_DIR}/docs/pal256.1" "${stage}/pal256.1")
file(COPY_FILE "${SOURCE_DIR}/README.md" "${stage}/README.md")
file(COPY_FILE "${SOURCE_DIR}/LICENSE" "${stage}/LICENSE")
file(CHMOD "${stage}" "${stage}/pal256" PERMISSIONS OWNER_READ OWNER_WRITE
  OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(CHMOD "${stage}/pal256.1" "${stage}/README.md" "${stage}/LICENSE"
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

set(tarball "${OUTPUT_DIR}/${NAME}.tar.gz")
execute_process(
  COMMAND tar --sort=name --format=ustar --owner=0 --group=0 --numeric-owner
    --mtime=@${EPOCH} -C "${OUTPUT_DIR}" -cf - "${NAME}"
  COMMAND gzip -9n
  OUTPUT_FILE "${tarball}"
  RESULTS_VARIABLE results)
if(NOT results STREQUAL "0;0")
  message(FATAL_ERROR "cannot pack ${tarball}: ${results}")
endif()
