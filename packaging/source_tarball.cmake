# Packs the sources of the last commit as OUTPUT (a .tar.gz) under the
# folder NAME: the files git holds, with the commit's time stamp, the same
# bytes from every clone. Run as a script (cmake -P) by the release; takes
# GIT, SOURCE_DIR, NAME and OUTPUT.
execute_process(
  COMMAND "${GIT}" -C "${SOURCE_DIR}" archive --format=tar --prefix=${NAME}/ HEAD
  COMMAND gzip -9n
  OUTPUT_FILE "${OUTPUT}"
  RESULTS_VARIABLE results)
if(NOT results STREQUAL "0;0")
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "cannot pack ${OUTPUT}: ${results}")
endif()
