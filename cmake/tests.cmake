# Unit tests: one GoogleTest program per folder of lib/ (and one for the
# command line), each registered as one ctest test.
if(CMAKE_CROSSCOMPILING)
  # Debian's GoogleTest binaries are for the build machine; build it from its
  # packaged sources for the target instead.
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(QM_GTEST gtest_main gtest)
else()
  find_package(GTest REQUIRED)
  set(QM_GTEST GTest::gtest_main GTest::gtest)
endif()

function(qm_test_program name dir)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*_test.cc)
  if(NOT tests)
    return()
  endif()
  add_executable(${name}_test ${tests})
  target_link_libraries(${name}_test PRIVATE qm_startup qm_config qm_flag ${QM_GTEST})
  target_compile_definitions(${name}_test PRIVATE QMCFG_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_test(NAME ${name}_test COMMAND ${name}_test)
endfunction()

foreach(dir platform flag text logger rand schema protocol util fs config startup)
  qm_test_program(${dir} lib/${dir})
endforeach()

# Golden command-line cases: every folder under tests/golden/cases is one run
# of the program with its arguments, standard input and expected results.
set(QMCFG_TEST_RUNNER "" CACHE STRING "Prefix for running the program under test, e.g. wine")
add_test(NAME golden
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/golden/run_golden.py
          --binary $<TARGET_FILE:qmcfg> "--runner=${QMCFG_TEST_RUNNER}"
          ${CMAKE_SOURCE_DIR}/tests/golden/cases)
