# px_add_test_suite(<name> DIR <folder> [LABEL <label>] LIBS <libs...>
#                   [SOURCES <files...>] [DEPENDS <targets...>]
#                   [DEFINITIONS <NAME=value...>])
# One test executable per tests folder, built from every *_test.cpp in it
# (one file per unit under test); the folder's own headers are its include
# folder beside what LIBS give it (px_expose_headers(), cmake/PxParts.cmake).
# DEPENDS: what the tests run or read (programs, the program folder's files),
# built before them; DEFINITIONS: the compile definitions that tell the tests
# where those are. Each test runs with an isolated HOME, XDG folders and
# runtime folder, so no test sees the user's registry or documents, and with
# Qt's offscreen platform. Nothing without BUILD_TESTING; a folder without
# tests stops the configure.
# Every test requires the fixture px_test_run: its cleanup, the run's last
# test (testing/CMakeLists.txt), fails on any program left running. The test
# main marks each test process with PX_TEST_RUN=<build folder>, which the
# programs it starts inherit; tests that are no test main's get the marker
# from PX_TEST_RUN_MARKER.
set(PX_TEST_RUN_MARKER "PX_TEST_RUN=${CMAKE_BINARY_DIR}")
function(px_add_test_suite name)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(ARG "" "DIR;LABEL" "LIBS;SOURCES;DEPENDS;DEFINITIONS" ${ARGN})
  get_filename_component(dir ${ARG_DIR} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB test_sources CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  if(NOT test_sources)
    message(FATAL_ERROR "${name}: no *_test.cpp in ${dir}")
  endif()
  file(GLOB test_headers CONFIGURE_DEPENDS ${dir}/*.h)
  add_executable(${name} ${test_sources} ${test_headers} ${ARG_SOURCES})
  px_expose_headers(${name} PRIVATE ${test_headers})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} px_test_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  if(ARG_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
  endif()
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      FIXTURES_REQUIRED px_test_run
      LABELS ${ARG_LABEL}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;PX_TEST_SANDBOX=1")
endfunction()
