# Writes cmake/presets/linux_cpus.json: for each Linux CPU that is cross-built
# with Debian's compilers and tested under qemu-user, its configure, build
# and test presets and its "linux-CPU-test" workflow, the same four for
# each. Run it after changing the list:
#   cmake -P cmake/presets/write_linux_cpus.cmake
# (-DOUT=FILE writes FILE instead; CI checks the file is what this writes).
set(cpus
  "arm64|64-bit ARM"
  "armhf|32-bit ARM (hard float)"
  "i386|32-bit x86"
  "s390x|IBM Z, big-endian"
  "riscv64|RISC-V 64-bit"
  "ppc64el|64-bit POWER, little-endian")
if(NOT OUT)
  set(OUT "${CMAKE_CURRENT_LIST_DIR}/linux_cpus.json")
endif()

set(configure "")
set(build "")
set(test "")
set(workflow "")
foreach(entry IN LISTS cpus)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 cpu)
  list(GET fields 1 what)
  set(name "linux-${cpu}")
  string(APPEND configure "    {
      \"name\": \"${name}\",
      \"displayName\": \"Linux ${cpu} (${what}) cross-build with Debian's compilers; tests run under qemu-user\",
      \"inherits\": \"linux-cross\",
      \"toolchainFile\": \"\${sourceDir}/cmake/${name}.cmake\"
    },
")
  string(APPEND build "    {
      \"name\": \"${name}\",
      \"configurePreset\": \"${name}\"
    },
")
  string(APPEND test "    {
      \"name\": \"${name}\",
      \"inherits\": \"base\",
      \"configurePreset\": \"${name}\"
    },
")
  string(APPEND workflow "    {
      \"name\": \"${name}-test\",
      \"displayName\": \"Cross-build for Linux ${cpu} and run all tests under qemu-user\",
      \"steps\": [
        {\"type\": \"configure\", \"name\": \"${name}\"},
        {\"type\": \"build\", \"name\": \"${name}\"},
        {\"type\": \"test\", \"name\": \"${name}\"}
      ]
    },
")
endforeach()
# No comma after the last of each list.
foreach(list configure build test workflow)
  string(REGEX REPLACE ",\n$" "\n" ${list} "${${list}}")
endforeach()
file(WRITE "${OUT}" "{
  \"version\": 6,
  \"include\": [\"base.json\"],
  \"configurePresets\": [
${configure}  ],
  \"buildPresets\": [
${build}  ],
  \"testPresets\": [
${test}  ],
  \"workflowPresets\": [
${workflow}  ]
}
")
