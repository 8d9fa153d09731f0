# Installation, and the Windows release package.
#
# Linux: `cmake --install` puts the two programs (qmcfg and qmcfg-lint), their
# manual pages, the editor schemas and the shell completions where a system
# looks for them. The Debian package is made from debian/ by
# dpkg-buildpackage, which installs through these rules and adds the
# documentation, the examples and the Debian files; cpack makes no Linux
# package, so that there is one qmcfg .deb, built as Debian builds packages.
# Windows: qmcfg.exe, qmcfg-lint.exe, the schemas, the manual pages as plain
# text, the samples, the README, the news and the licence side by side in one
# folder of a .zip (cpack), since nothing there looks in bin/ or share/.
#
# Two builds of the same commit give the same packages: every time stamp is
# taken from SOURCE_DATE_EPOCH (dpkg-buildpackage sets it from
# debian/changelog; elsewhere it is the last commit's time), archive members
# come in a fixed order with fixed times, and the programs hold no build path.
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

configure_file(${CMAKE_SOURCE_DIR}/doc/qmcfg.1.in ${CMAKE_BINARY_DIR}/doc/qmcfg.1 @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/doc/qmcfg-lint.1.in ${CMAKE_BINARY_DIR}/doc/qmcfg-lint.1 @ONLY)
set(qm_manuals ${CMAKE_BINARY_DIR}/doc/qmcfg.1 ${CMAKE_BINARY_DIR}/doc/qmcfg-lint.1)
# The schemas for editors, which qmcfg-lint(1) points to.
set(qm_schemas ${CMAKE_SOURCE_DIR}/schemas/qmcfg.xsd ${CMAKE_SOURCE_DIR}/schemas/qmcfg.schema.json)
set(qm_samples ${CMAKE_SOURCE_DIR}/samples/config.xml ${CMAKE_SOURCE_DIR}/samples/config.json
               ${CMAKE_SOURCE_DIR}/doc/json-keys.md)
# The zsh and fish completions, those of them that are there.
set(qm_zsh_completions)
set(qm_fish_completions)
foreach(program qmcfg qmcfg-lint)
  if(EXISTS ${CMAKE_SOURCE_DIR}/packaging/zsh/_${program})
    list(APPEND qm_zsh_completions ${CMAKE_SOURCE_DIR}/packaging/zsh/_${program})
  endif()
  if(EXISTS ${CMAKE_SOURCE_DIR}/packaging/fish/${program}.fish)
    list(APPEND qm_fish_completions ${CMAKE_SOURCE_DIR}/packaging/fish/${program}.fish)
  endif()
endforeach()

if(WIN32)
  install(TARGETS qmcfg qmcfg-lint RUNTIME DESTINATION .)
  install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/NEWS.md
                ${CMAKE_SOURCE_DIR}/LICENSE ${qm_schemas}
          DESTINATION .)
  install(FILES ${qm_samples} DESTINATION samples)
  # The manual pages as plain UTF-8 text (no overstriking, no escape
  # sequences, no hyphenation that would split an option), as Windows has no
  # reader for them; groff runs on the build machine, and its output depends
  # only on the page.
  find_program(QM_GROFF groff REQUIRED)
  set(qm_manual_texts)
  foreach(page IN LISTS qm_manuals)
    get_filename_component(name ${page} NAME_WE)
    set(text ${CMAKE_BINARY_DIR}/doc/${name}.txt)
    add_custom_command(
      OUTPUT ${text}
      COMMAND ${QM_GROFF} -man -T utf8 -P -cbou -rHY=0 ${page} > ${text}
      DEPENDS ${page}
      COMMENT "Formatting ${name}.txt")
    list(APPEND qm_manual_texts ${text})
  endforeach()
  add_custom_target(manual_texts ALL DEPENDS ${qm_manual_texts})
  install(FILES ${qm_manual_texts} DESTINATION .)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "qmcfg-${PROJECT_VERSION}-windows-x86_64")
  set(CPACK_PACKAGE_NAME qmcfg)
  set(CPACK_PACKAGE_VENDOR "qmcfg developers")
  set(CPACK_PACKAGE_CONTACT "qmcfg developers <maintainers@qmcfg.dev>")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "check and normalise Quillmesh configuration documents")
  set(CPACK_PACKAGE_CHECKSUM SHA256)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
  # Archive members in a fixed order with fixed times (see above).
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/reproducible_stage.cmake)
  set(CPACK_QMCFG_SOURCE_DATE_EPOCH ${QMCFG_SOURCE_DATE_EPOCH})
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/cpack_project_config.cmake)
  include(CPack)
else()
  # Where zsh finds completions that a package installs: site-functions for
  # a system of its own; Debian's zsh reads vendor-completions (debian/rules).
  set(QMCFG_ZSH_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/zsh/site-functions
      CACHE STRING "Directory for the zsh completions, below the prefix")
  install(TARGETS qmcfg qmcfg-lint RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${qm_manuals} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${qm_schemas} DESTINATION ${CMAKE_INSTALL_DATADIR}/qmcfg)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/bash-completion/qmcfg
                ${CMAKE_SOURCE_DIR}/packaging/bash-completion/qmcfg-lint
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  if(qm_zsh_completions)
    install(FILES ${qm_zsh_completions} DESTINATION ${QMCFG_ZSH_COMPLETION_DIR})
  endif()
  if(qm_fish_completions)
    install(FILES ${qm_fish_completions}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
  endif()
endif()
