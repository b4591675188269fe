# px_add_test_suite(<name> DIR <folder> LIBS <libs...>)
# One test executable per tests folder, built from every *_test.cpp in it
# (one file per unit under test). Each test runs with an isolated HOME, XDG
# folders and runtime folder, so no test sees the user's registry or
# documents, and with Qt's offscreen platform. Nothing without BUILD_TESTING.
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
  cmake_parse_arguments(ARG "" "DIR;LABEL" "LIBS;SOURCES" ${ARGN})
  file(GLOB test_sources CONFIGURE_DEPENDS ${ARG_DIR}/*_test.cpp)
  if(NOT test_sources)
    return()
  endif()
  add_executable(${name} ${test_sources} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} px_test_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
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
