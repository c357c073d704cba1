# Read by cpack before it makes each package: stops it, saying what to install, where a tool
# the package needs is missing. A file that is there but cannot be run is no tool.
cmake_policy(SET CMP0109 NEW)
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(ZENICORR_FILE file)
  find_program(ZENICORR_SHLIBDEPS dpkg-shlibdeps)
  if(NOT ZENICORR_FILE OR NOT ZENICORR_SHLIBDEPS)
    message(FATAL_ERROR "The .deb needs file and dpkg-shlibdeps to find the libraries the "
                        "program depends on (Debian: apt-get install file dpkg-dev)")
  endif()
elseif(CPACK_GENERATOR STREQUAL "ZIP" AND NOT CPACK_ZENICORR_GROFF)
  message(FATAL_ERROR "The .zip needs the manual as plain text, rendered by groff, which was "
                      "not found when the build was configured (Debian: apt-get install "
                      "groff-base, then configure again)")
endif()
