# One helper adds a GoogleTest executable to CTest.
find_package(GTest REQUIRED)
include(GoogleTest)

# qal_add_test(<name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>]
#              [TIMEOUT <seconds>])
# TIMEOUT bounds each of its cases, which CTest then names when one runs over.
function(qal_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  set(timeout "")
  if(ARG_TIMEOUT)
    set(timeout TIMEOUT ${ARG_TIMEOUT})
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE qal_core GTest::gtest GTest::gtest_main ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    BUILD_RPATH "${CMAKE_BINARY_DIR}")
  # Qt aborts without a display; the offscreen platform is set for listing too. The
  # program's driver search reads LD_LIBRARY_PATH first: tests that load the simulated
  # card as the program does find it in the build folder, their own being build/tests.
  # Each case is a CTest test of its own, so a case that hangs is stopped and named.
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               ENVIRONMENT_MODIFICATION "LD_LIBRARY_PATH=set:${CMAKE_BINARY_DIR}"
               LABELS "${ARG_LABELS}" ${timeout})
endfunction()
