# Gathers the release into DIST, which is emptied first, and lists each
# file's SHA-256 in DIST/SHA256SUMS, sorted by name, in the form
# "sha256sum -c SHA256SUMS" reads. Run as a script (cmake -P) by the
# release; takes DIST and ARTEFACTS (paths joined by "|").
string(REPLACE "|" ";" artefacts "${ARTEFACTS}")
file(REMOVE_RECURSE "${DIST}")
file(MAKE_DIRECTORY "${DIST}")
set(names "")
foreach(artefact IN LISTS artefacts)
  if(NOT EXISTS "${artefact}")
    message(FATAL_ERROR "the release has no ${artefact}")
  endif()
  get_filename_component(name "${artefact}" NAME)
  file(COPY_FILE "${artefact}" "${DIST}/${name}")
  list(APPEND names "${name}")
endforeach()
list(SORT names)
set(sums "")
foreach(name IN LISTS names)
  file(SHA256 "${DIST}/${name}" sum)
  string(APPEND sums "${sum}  ${name}\n")
endforeach()
file(WRITE "${DIST}/SHA256SUMS" "${sums}")
