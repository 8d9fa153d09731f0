# Each Windows program carries an application manifest (cmake/app.manifest.in)
# in its resources, compiled from a .rc file by the toolchain's resource
# compiler (windres for mingw-w64): a console program that runs as its
# caller, the systems it is made for, and long-path awareness.
if(NOT WIN32)
  return()
endif()
enable_language(RC)
foreach(qm_program IN ITEMS qmcfg qmcfg-lint)
  set(qm_manifest_name ${qm_program})
  if(qm_program STREQUAL "qmcfg")
    set(qm_manifest_description "Checks, prints and converts the Quillmesh configuration document")
  else()
    set(qm_manifest_description "Reports what the Quillmesh daemon would ignore in its configuration document")
  endif()
  set(qm_manifest_file ${CMAKE_BINARY_DIR}/generated/${qm_program}.manifest)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/app.manifest.in ${qm_manifest_file} @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/manifest.rc.in
                 ${CMAKE_BINARY_DIR}/generated/${qm_program}.rc @ONLY)
  target_sources(${qm_program} PRIVATE ${CMAKE_BINARY_DIR}/generated/${qm_program}.rc)
  # windres reads the manifest when it compiles the .rc, which names it only
  # as a string: a change of the manifest must compile it again.
  set_source_files_properties(${CMAKE_BINARY_DIR}/generated/${qm_program}.rc PROPERTIES
                              OBJECT_DEPENDS ${qm_manifest_file})
endforeach()
