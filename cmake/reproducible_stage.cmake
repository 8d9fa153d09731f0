# Run by CPack on the staged files before it packs them: every file and
# folder gets the time of SOURCE_DATE_EPOCH (as the build recorded it) and
# the usual permissions, so that the archive is the same on every build.
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(path IN LISTS staged)
  execute_process(COMMAND touch -h -d "@${CPACK_QMCFG_SOURCE_DATE_EPOCH}" "${path}")
endforeach()
