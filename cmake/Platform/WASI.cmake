# A WebAssembly module for the WebAssembly System Interface: one statically linked file,
# named for what it is, with no shared libraries to load.
set(WASI 1)
set(CMAKE_EXECUTABLE_SUFFIX .wasm)
set_property(GLOBAL PROPERTY TARGET_SUPPORTS_SHARED_LIBS FALSE)
