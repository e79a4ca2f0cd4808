# Sets llvm_bindir to the folder of LLVM's tools (llvm-lipo,
# llvm-install-name-tool), which Debian's unversioned "llvm" package names
# through llvm-config; empty where there is no llvm-config, so that a
# find_program given it as a hint searches the PATH alone.
find_program(PAL256_LLVM_CONFIG NAMES llvm-config)
set(llvm_bindir "")
if(PAL256_LLVM_CONFIG)
  execute_process(COMMAND ${PAL256_LLVM_CONFIG} --bindir
    OUTPUT_VARIABLE llvm_bindir OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
