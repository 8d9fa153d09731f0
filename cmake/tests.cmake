find_package(Python3 REQUIRED COMPONENTS Interpreter)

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
  # Only the folder's own library (and what it needs): a test that reaches
  # into a folder above fails to link.
  target_link_libraries(${name}_test PRIVATE qm_${name} ${QM_GTEST})
  target_compile_definitions(${name}_test PRIVATE QMCFG_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_test(NAME ${name}_test COMMAND ${name}_test)
endfunction()

foreach(dir platform flag text logger rand schema protocol util fs config startup lint)
  qm_test_program(${dir} lib/${dir})
endforeach()

# The folders of lib/ form layers, and each declares what it includes.
add_test(NAME layers COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/check_layers.py)

# Golden command-line cases: every folder under tests/golden/cases is one run
# of the program with its arguments, standard input and expected results.
# A cross build runs the cases through its emulator (wine for Windows) and
# checks them against the target's expectation files.
set(QMCFG_TEST_RUNNER "" CACHE STRING "Prefix for running the program under test, e.g. wine")
set(qm_golden_runner "${QMCFG_TEST_RUNNER}")
if(NOT qm_golden_runner AND CMAKE_CROSSCOMPILING_EMULATOR)
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " qm_golden_runner)
endif()
if(WIN32)
  set(qm_golden_platform windows)
else()
  set(qm_golden_platform linux)
endif()
add_test(NAME golden
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/golden/run_golden.py
          --binary $<TARGET_FILE:qmcfg> "--runner=${qm_golden_runner}"
          --platform=${qm_golden_platform} ${CMAKE_SOURCE_DIR}/tests/golden/cases)
# The lint program's cases, one or more for each rule, by the same driver.
add_test(NAME golden_lint
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/golden/run_golden.py
          --binary $<TARGET_FILE:qmcfg-lint> "--runner=${qm_golden_runner}"
          --platform=${qm_golden_platform} ${CMAKE_SOURCE_DIR}/tests/golden/lint-cases)
# Its manual page against the program: every rule of the table with its
# severity and a finding that a golden case shows, every option of --help.
add_test(NAME lint_manual
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/lint/check_manual.py
          --binary $<TARGET_FILE:qmcfg-lint> "--runner=${qm_golden_runner}")
# Its pre-commit hooks (.pre-commit-hooks.yaml), run by pre-commit itself
# (tools/packages-test.txt) on projects of a few documents.
if(NOT CMAKE_CROSSCOMPILING)
  add_test(NAME lint_pre_commit
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/lint/run_pre_commit.py
            --binary $<TARGET_FILE:qmcfg-lint>)
endif()

# The Windows programs where the golden cases cannot take them: a console
# (wine makes a pseudo-terminal one), documents typed into it, paths past
# MAX_PATH, and the programs' manifests.
if(WIN32 AND CMAKE_CROSSCOMPILING AND qm_golden_runner)
  add_test(NAME windows
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/windows/run_windows.py
            --binary $<TARGET_FILE:qmcfg> --lint $<TARGET_FILE:qmcfg-lint>
            "--runner=${qm_golden_runner}" ${CMAKE_SOURCE_DIR}/tests/golden/cases)
  set_tests_properties(windows PROPERTIES TIMEOUT 300)
endif()

# The editor schemas in schemas/ against the program: the prints of the
# samples, the golden cases' documents and the fuzzing corpora, the JSON
# documents, and fixtures with typos (xmllint and python3-jsonschema, from
# tools/packages-test.txt).
if(NOT CMAKE_CROSSCOMPILING)
  add_test(NAME schemas
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/schemas/run_schemas.py
            --binary $<TARGET_FILE:qmcfg>)
  set_tests_properties(schemas PROPERTIES TIMEOUT 120)
endif()

# Resource safety on hostile inputs (huge, deep, endless), with bounds on time
# and peak memory; Linux only, and not under the sanitizers, whose memory use
# would distort the bounds.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_CROSSCOMPILING AND NOT QMCFG_SANITIZE)
  add_test(NAME resources
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/resources/run_resources.py
            --binary $<TARGET_FILE:qmcfg>)
  set_tests_properties(resources PROPERTIES TIMEOUT 300)
  # The bash completions that the Debian package installs.
  add_test(NAME completion
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/completion/run_completion.sh)
  # Its zsh and fish completions, against the programs' usage texts and as
  # those shells complete typed lines (zsh and fish: tools/packages-test.txt).
  add_test(NAME completion_zsh
    COMMAND zsh -f ${CMAKE_SOURCE_DIR}/tests/completion/run_zsh.zsh
            $<TARGET_FILE:qmcfg> $<TARGET_FILE:qmcfg-lint>)
  add_test(NAME completion_fish
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/completion/run_fish.sh
            $<TARGET_FILE:qmcfg> $<TARGET_FILE:qmcfg-lint>)
  set_tests_properties(completion_zsh completion_fish PROPERTIES TIMEOUT 120)
  # What the users' README and the manual page tell about the programs'
  # outputs, errors and use in scripts, against the programs.
  add_test(NAME users_readme
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/docs/check_users_readme.py
            --qmcfg $<TARGET_FILE:qmcfg> --lint $<TARGET_FILE:qmcfg-lint>)
  set_tests_properties(users_readme PROPERTIES TIMEOUT 120)
  # A file cut short while it is read, and standard streams in non-blocking
  # mode.
  add_test(NAME faults
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/faults/run_faults.py
            --binary $<TARGET_FILE:qmcfg>)
  set_tests_properties(faults PROPERTIES TIMEOUT 120)
  # The outputs of large documents on all processors, on two and on one.
  add_test(NAME processors
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/processors/run_processors.py
            --binary $<TARGET_FILE:qmcfg>)
  set_tests_properties(processors PROPERTIES TIMEOUT 300)
endif()
