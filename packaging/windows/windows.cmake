# What the Windows build adds to pal256.exe and its zip: version details and
# an application manifest compiled in (with windres, through CMake's RC
# language), and a read-me and licence for Windows users, with CRLF line
# ends. Included from the top-level CMakeLists.txt.
enable_language(RC)

set(windows_dir ${PROJECT_BINARY_DIR}/packaging/windows)
set(PAL256_MANIFEST ${windows_dir}/pal256.manifest)
configure_file(packaging/windows/pal256.manifest.in ${PAL256_MANIFEST} @ONLY)
configure_file(packaging/windows/pal256.rc.in ${windows_dir}/pal256.rc @ONLY)
target_sources(pal256 PRIVATE ${windows_dir}/pal256.rc)
set_property(SOURCE ${windows_dir}/pal256.rc APPEND PROPERTY OBJECT_DEPENDS
  ${PAL256_MANIFEST})

configure_file(packaging/windows/README.txt.in ${windows_dir}/README.txt
  @ONLY NEWLINE_STYLE CRLF)
configure_file(LICENSE ${windows_dir}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)

install(TARGETS pal256 RUNTIME DESTINATION .)
install(FILES ${windows_dir}/README.txt ${windows_dir}/LICENSE.txt
  DESTINATION .)
