# Installation and release packages. Linux: the program, its manual page and
# the README, packed as a .deb. Windows: qmcfg.exe and the README side by
# side at the top of a .zip, since nothing there looks in bin/ or share/.
include(GNUInstallDirs)

if(WIN32)
  install(TARGETS qmcfg RUNTIME DESTINATION .)
  install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "qmcfg-${PROJECT_VERSION}-windows-x86_64")
else()
  install(TARGETS qmcfg RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Debian keeps manual pages compressed; -n leaves the time stamp out, so the
  # package is the same on every build.
  find_program(QMCFG_GZIP gzip REQUIRED)
  set(man_page ${CMAKE_BINARY_DIR}/qmcfg.1.gz)
  add_custom_command(
    OUTPUT ${man_page}
    COMMAND ${QMCFG_GZIP} -9 -n -c ${CMAKE_SOURCE_DIR}/doc/qmcfg.1 > ${man_page}
    DEPENDS ${CMAKE_SOURCE_DIR}/doc/qmcfg.1
    COMMENT "Compressing the manual page")
  add_custom_target(manpage ALL DEPENDS ${man_page})
  install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # The program is linked statically (see CMakeLists.txt), so the package
  # depends on nothing.
endif()

set(CPACK_PACKAGE_NAME qmcfg)
set(CPACK_PACKAGE_VENDOR "qmcfg developers")
set(CPACK_PACKAGE_CONTACT "qmcfg developers <qmcfg@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "check, normalise and list Quillmesh configuration documents")
set(CPACK_PACKAGE_DESCRIPTION
    "Reads the configuration document of the Quillmesh file-synchronisation daemon (XML or JSON), checks that it loads, and prints it in canonical XML or lists its devices and folders.")
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
include(CPack)
