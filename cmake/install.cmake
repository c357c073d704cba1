# What an install puts where, and the packages made from it (cpack, after a build).
include(GNUInstallDirs)
# The program and its documents; the Python module, where it is built, is a component of its
# own (python/CMakeLists.txt), a package of its own in a .deb.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME program)
find_program(ZENICORR_GZIP gzip)
find_program(ZENICORR_GROFF groff)
# The manual with the version of the build, which project() sets.
set(page ${PROJECT_BINARY_DIR}/zenicorr.1)
configure_file(doc/zenicorr.1 ${page} @ONLY)
include(${CMAKE_CURRENT_LIST_DIR}/web_page.cmake)

if(WIN32)
  # A folder to unpack anywhere: the program, and texts with Windows line ends, which every
  # Notepad shows as lines. Windows has no man, so the manual comes rendered as plain text.
  install(TARGETS zenicorr RUNTIME DESTINATION .)
  if(ZENICORR_WEB_PAGE)
    install(FILES ${ZENICORR_PAGE_FILE} DESTINATION .)
  endif()
  configure_file(doc/readme-windows.txt README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE.txt DESTINATION .)
  if(ZENICORR_GROFF)
    set(text ${PROJECT_BINARY_DIR}/zenicorr.txt)
    # groff ends its lines as Unix does; sed adds the carriage returns.
    set(render "\"$1\" -man -Tascii -P-cbou \"$2\" > \"$3.lf\" && sed 's/$/\\r/' \"$3.lf\" > \"$3\"")
    add_custom_command(OUTPUT ${text}
                       COMMAND sh -c "${render}" sh ${ZENICORR_GROFF} ${page} ${text}
                       DEPENDS ${page} VERBATIM)
    add_custom_target(manual ALL DEPENDS ${text})
    install(FILES ${text} DESTINATION .)
  else()
    message(WARNING "groff not found: the manual is left out of the install")
  endif()
else()
  install(TARGETS zenicorr RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(ZENICORR_WEB_PAGE)
    install(FILES ${ZENICORR_PAGE_FILE} DESTINATION ${CMAKE_INSTALL_DOCDIR})
  endif()
  set(gz ${PROJECT_BINARY_DIR}/zenicorr.1.gz)
  add_custom_command(OUTPUT ${gz}
                     COMMAND sh -c "\"$1\" -9 -n -c \"$2\" > \"$3\"" sh ${ZENICORR_GZIP} ${page} ${gz}
                     DEPENDS ${page} VERBATIM)
  add_custom_target(manual ALL DEPENDS ${gz})
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # Where Debian keeps a package's licence and changes, under the names its tools look for.
  set(changes ${PROJECT_BINARY_DIR}/changelog.gz)
  set(changelog ${PROJECT_SOURCE_DIR}/doc/changelog)
  add_custom_command(OUTPUT ${changes}
                     COMMAND sh -c "\"$1\" -9 -n -c \"$2\" > \"$3\"" sh ${ZENICORR_GZIP} ${changelog}
                             ${changes}
                     DEPENDS ${changelog} VERBATIM)
  add_custom_target(changelog ALL DEPENDS ${changes})
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
  install(FILES ${changes} README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME zenicorr)
set(CPACK_PACKAGE_VENDOR "The zenicorr developers")
set(CPACK_PACKAGE_CONTACT "The zenicorr developers <zenicorr@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # libedit is opened at run time, so the scan of the program for libraries does not see it;
  # without it the terminal is read without line editing. Debian names the package of
  # libedit.so.2 libedit2.
  if(libedit_name MATCHES "^libedit\\.so\\.([0-9]+)$")
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libedit${CMAKE_MATCH_1})
  endif()
  set(CPACK_STRIP_FILES ON)
  # Broken into lines of the control file, within the 80 columns Debian's tools show.
  string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
         "From the visual magnitude of one star measured at two zenith angles,"
         "zenicorr fits the magnitude linearly against the secant of the zenith angle"
         "(the air mass) and prints the slope (B.C.), the magnitude at the zenith (m0)"
         "and the magnitude above the atmosphere (m_bol)."
         ""
         "B.C. is the extinction slope with its sign reversed: the change of magnitude"
         "for a fall of one in the air mass. m_bol is the magnitude outside the"
         "atmosphere, which many texts call m0; zenicorr's m0 is the magnitude at air"
         "mass 1."
         ""
         "It is an interactive console program; batches of observations can be piped"
         "through it.")
  if(ZENICORR_PYTHON)
    # The module in a package of its own, as Debian keeps Python's modules: python3-zenicorr
    # needs the one python3 it was built for and numpy, which the program has no use for.
    set(CPACK_DEB_COMPONENT_INSTALL ON)
    # Named here: the module's install rules come later than CPack's look at the components.
    set(CPACK_COMPONENTS_ALL program python)
    set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME zenicorr)
    set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-zenicorr)
    set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
    math(EXPR next_minor "${Python3_VERSION_MINOR} + 1")
    set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
        "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}~), python3 (<< ${Python3_VERSION_MAJOR}.${next_minor}), python3-numpy")
    set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS python3-pandas)
    set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "zenicorr, python3-dask")
    # Each under the synopsis of the project, which CPack puts first in every package.
    set(CPACK_DEBIAN_PROGRAM_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
    string(JOIN "\n" CPACK_DEBIAN_PYTHON_DESCRIPTION
           "The Python module zenicorr reduces two observations of a star's visual"
           "magnitude, at two zenith angles, with zenicorr's own compiled code, on"
           "numbers, numpy arrays and pandas frames: the secants, B.C., m0 and m_bol"
           "of each, the table of zenicorr --table and the air mass of its models,"
           "with the sky's warnings as Python warnings.")
  endif()
endif()
# The tools the packages are made with, checked when they are made: without them CPack would
# make a .deb that declares no dependency, or a .zip without its manual, and say nothing.
set(CPACK_ZENICORR_GROFF "${ZENICORR_GROFF}")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package_tools.cmake)
include(CPack)
