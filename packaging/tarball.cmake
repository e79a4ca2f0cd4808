# Packs a release folder NAME as OUTPUT_DIR/NAME.tar.gz: the pal256 binary
# BINARY, the manual page, README.md and LICENSE, every name, mode, owner
# and time stamp fixed, so that two builds of a commit give the same bytes.
# Run as a script (cmake -P) by the macOS build and by the release; takes
# BINARY, SOURCE_DIR, OUTPUT_DIR, NAME and EPOCH (seconds since 1970).
set(stage "${OUTPUT_DIR}/${NAME}")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}")

file(COPY_FILE "${BINARY}" "${stage}/pal256")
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
  file(REMOVE "${tarball}")
  message(FATAL_ERROR "cannot pack ${tarball}: ${results}")
endif()
file(REMOVE_RECURSE "${stage}")
