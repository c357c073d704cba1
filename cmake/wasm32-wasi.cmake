# Builds zenicorr as a WebAssembly module for WASI with Debian's clang 14 and its wasm32
# packages (wasi-libc, libc++-14-dev-wasm32, libc++abi-14-dev-wasm32,
# libclang-rt-14-dev-wasm32); the tests run it under node's WASI.
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
# CMake has no platform file of its own for WASI: ours is in cmake/Platform.
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_SYSROOT /usr)
# Debian keeps the wasm32 libc++ headers apart, and clang searches the host's /usr/include/c++/v1
# after them: their <stdlib.h> then finds the host's wrapper, not wasi-libc's, and ldiv_t is
# unknown. This one flag makes the wasm32 headers the only C++ ones; unlike -nostdinc++ it is
# not reported as unused on the link's command line.
set(CMAKE_CXX_FLAGS_INIT "-stdlib++-isystem /usr/include/wasm32-wasi/c++/v1")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The module runs under node, as a Windows build runs under Wine. Node 20's collector,
# marking on threads of its own, crashes it (SIGSEGV) once the module's memory has grown to
# some tens of megabytes, as a unit test's does; collecting on the main thread, it does not.
find_program(ZENICORR_NODE node)
if(ZENICORR_NODE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZENICORR_NODE} --no-warnings --single-threaded-gc
      ${CMAKE_CURRENT_LIST_DIR}/../tests/wasi_run.mjs)
endif()
