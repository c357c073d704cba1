# What an install puts where, and the packages made from it (cpack, after a build).
include(GNUInstallDirs)
find_program(ZENICORR_GZIP gzip)
find_program(ZENICORR_GROFF groff)
set(page ${PROJECT_SOURCE_DIR}/doc/zenicorr.1)
include(${CMAKE_CURRENT_LIST_DIR}/web_page.cmake)

if(WIN32)
  # A folder to unpack anywhere: the program, and texts that Notepad opens. Windows has no
  # man, so the manual comes rendered as plain text.
  install(TARGETS zenicorr RUNTIME DESTINATION .)
  if(ZENICORR_WEB_PAGE)
    install(FILES ${ZENICORR_PAGE_FILE} DESTINATION .)
  endif()
  install(FILES README.md DESTINATION . RENAME README.txt)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
  if(ZENICORR_GROFF)
    set(text ${PROJECT_BINARY_DIR}/zenicorr.txt)
    add_custom_command(OUTPUT ${text}
                       COMMAND sh -c "\"$1\" -man -Tascii -P-cbou \"$2\" > \"$3\"" sh
                               ${ZENICORR_GROFF} ${page} ${text}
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
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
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
  set(CPACK_PACKAGE_DESCRIPTION
      "From the visual magnitude of one star measured at two zenith angles, zenicorr fits the magnitude linearly against the secant of the zenith angle and prints the slope (B.C.), the magnitude at the zenith (m0) and above the atmosphere (m_bol). It is an interactive console program; batches of observations can be piped through it.")
endif()
include(CPack)
