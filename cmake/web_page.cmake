# The web app, zenicorr.html, for the packages to carry. It is made here by a WebAssembly build
# of its own, checked again at every build, so that a package never holds a page older than
# its program.
option(ZENICORR_WEB_PAGE "Build the web page (clang 14 for WASI) beside the program and install it" OFF)
if(ZENICORR_WEB_PAGE)
  include(ExternalProject)
  set(ZENICORR_PAGE_FILE ${PROJECT_BINARY_DIR}/wasm/web/zenicorr.html)
  ExternalProject_Add(web_page
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${PROJECT_BINARY_DIR}/wasm
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/wasm32-wasi.cmake
               -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target page
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${ZENICORR_PAGE_FILE})
endif()
