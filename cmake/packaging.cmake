# Installation and release packages. Linux: the two programs (qmcfg and
# qmcfg-lint), their manual pages and bash completions, the editor schemas,
# the README, the licence and the Debian changelog, packed as a .deb.
# Windows: qmcfg.exe, qmcfg-lint.exe, the schemas, the README and the licence
# side by side at the top of a .zip, since nothing there looks in bin/ or
# share/.
#
# Two builds of the same commit give the same packages: every time stamp is
# taken from SOURCE_DATE_EPOCH (the last commit's time when it is not set),
# compressors leave out names and times, and the program holds no build path.
include(GNUInstallDirs)

if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE commit_time
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE git_status)
  endif()
  if(NOT GIT_FOUND OR NOT git_status EQUAL 0 OR commit_time STREQUAL "")
    set(commit_time 0)  # not a clone: a fixed time still gives equal packages
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
endif()
set(QMCFG_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
# string(TIMESTAMP) follows SOURCE_DATE_EPOCH.
string(TIMESTAMP QMCFG_MAN_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP QMCFG_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(QMCFG_MAINTAINER "qmcfg developers <maintainers@qmcfg.dev>")

# Compressed files for the Debian package, made reproducibly (-n: no name or
# time in the header).
function(qm_gzip out in)
  add_custom_command(
    OUTPUT ${out}
    COMMAND gzip -9 -n -c ${in} > ${out}
    DEPENDS ${in}
    COMMENT "Compressing ${in}")
endfunction()

configure_file(${CMAKE_SOURCE_DIR}/doc/qmcfg.1.in ${CMAKE_BINARY_DIR}/doc/qmcfg.1 @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/doc/qmcfg-lint.1.in ${CMAKE_BINARY_DIR}/doc/qmcfg-lint.1 @ONLY)
# The schemas for editors, which qmcfg-lint(1) points to.
set(qm_schemas ${CMAKE_SOURCE_DIR}/schemas/qmcfg.xsd ${CMAKE_SOURCE_DIR}/schemas/qmcfg.schema.json)

if(WIN32)
  install(TARGETS qmcfg qmcfg-lint RUNTIME DESTINATION .)
  install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE ${qm_schemas}
          DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "qmcfg-${PROJECT_VERSION}-windows-x86_64")
else()
  install(TARGETS qmcfg qmcfg-lint RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(pkg ${CMAKE_BINARY_DIR}/package)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/copyright.in ${pkg}/copyright @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/changelog.in ${pkg}/changelog @ONLY)
  qm_gzip(${pkg}/qmcfg.1.gz ${CMAKE_BINARY_DIR}/doc/qmcfg.1)
  qm_gzip(${pkg}/qmcfg-lint.1.gz ${CMAKE_BINARY_DIR}/doc/qmcfg-lint.1)
  qm_gzip(${pkg}/changelog.gz ${pkg}/changelog)
  add_custom_target(package_files ALL
                    DEPENDS ${pkg}/qmcfg.1.gz ${pkg}/qmcfg-lint.1.gz ${pkg}/changelog.gz)
  install(FILES ${pkg}/qmcfg.1.gz ${pkg}/qmcfg-lint.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_SOURCE_DIR}/README.md ${pkg}/copyright ${pkg}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/bash-completion/qmcfg
                ${CMAKE_SOURCE_DIR}/packaging/bash-completion/qmcfg-lint
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  install(FILES ${qm_schemas} DESTINATION ${CMAKE_INSTALL_DATADIR}/qmcfg)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME qmcfg)
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://qmcfg.dev")
  # The programs are linked statically (see CMakeLists.txt), so the package
  # depends on nothing.
endif()

set(CPACK_PACKAGE_NAME qmcfg)
set(CPACK_PACKAGE_VENDOR "qmcfg developers")
set(CPACK_PACKAGE_CONTACT "${QMCFG_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QMCFG_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "check and normalise Quillmesh configuration documents")
# The extended description, as Debian wants it: lines of at most 80 columns
# (CPack puts the summary above it and indents every line).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "qmcfg reads the configuration document of the Quillmesh
file-synchronisation daemon (XML, or the same tree as JSON), checks that it
loads, loads it exactly as the daemon would for a given device, prints it in
canonical XML, or lists its devices and folders. It never writes the input
back. qmcfg-lint reports, as FILE:LINE:COL lines, JSON or SARIF, everything
that loading a document would silently ignore, replace or drop: misspelt
names, values that fall back, repeats, a missing version.")
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
# Archive members in a fixed order with fixed times (see above).
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/reproducible_stage.cmake)
set(CPACK_QMCFG_SOURCE_DATE_EPOCH ${QMCFG_SOURCE_DATE_EPOCH})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/cpack_project_config.cmake)
include(CPack)
