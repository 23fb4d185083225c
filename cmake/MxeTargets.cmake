# Shared helpers for the components' CMakeLists.

# mxe_compile_as_test_code(<target>)
# The test build compiles test code for its checks, not its speed: the
# libraries under test keep -O2 -g, while test sources (and the benchmarks,
# which the test build only compiles) take -Og with line tables only, enough
# for the sanitizers' stack traces and a debugger. They are most of what the
# build compiles, and -Og builds them in about half the time -O1 takes.
function(mxe_compile_as_test_code target)
  target_compile_options(${target} PRIVATE "$<$<CONFIG:RelWithDebInfo>:-Og;-g1>")
endfunction()

# mxe_add_gtest(<name> SOURCES ... [LIBS ...] [LABELS ...] [TEST_LABELS ...] [TIMEOUT s])
# One GoogleTest executable; each test case becomes a CTest test carrying the labels.
# TEST_LABELS adds a label to some of its tests: "Suite=label" to every test of
# a suite, "Suite.Test=label" to one (a parameterised test in all its forms),
# for tests that belong to a second concern besides the component's.
function(mxe_add_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS;TEST_LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  mxe_compile_as_test_code(${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS OR ARG_TEST_LABELS)
    # Discovery flattens a list of properties, so several labels would
    # become property names: set them on the discovered tests afterwards.
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    # One string throughout, so that a list of labels keeps its separators.
    string(CONCAT body
      "foreach(test IN LISTS ${name}_TESTS)\n"
      "  set(labels \"${ARG_LABELS}\")\n"
      # Instance/Suite.Test/Param: the suite and the test without the
      # parameterisation around them.
      "  string(REGEX REPLACE \"^[^./]*/\" \"\" plain \"\${test}\")\n"
      "  string(REGEX REPLACE \"/.*$\" \"\" plain \"\${plain}\")\n"
      "  string(REGEX REPLACE \"[.].*$\" \"\" suite \"\${plain}\")\n")
    foreach(item IN LISTS ARG_TEST_LABELS)
      string(REPLACE "=" ";" pair "${item}")
      list(GET pair 0 which)
      list(GET pair 1 label)
      string(APPEND body
        "  if(suite STREQUAL \"${which}\" OR plain STREQUAL \"${which}\")\n"
        "    list(APPEND labels ${label})\n"
        "  endif()\n")
    endforeach()
    string(APPEND body
      "  if(labels)\n"
      "    set_tests_properties(\"\${test}\" PROPERTIES LABELS \"\${labels}\")\n"
      "  endif()\n"
      "endforeach()\n")
    file(WRITE ${script} "${body}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
  endif()
endfunction()

# mxe_add_benchmark(<name> SOURCES ... [LIBS ...])
# A Google Benchmark executable; built with every build, run by tools/bench.
function(mxe_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  mxe_compile_as_test_code(${name})
  set_property(GLOBAL APPEND PROPERTY MXE_BENCHMARKS ${name})
endfunction()

# mxe_export_only(<target> <version-script>)
# Restricts a shared library's dynamic symbol table to the names in the script.
function(mxe_export_only target script)
  target_link_options(${target} PRIVATE "LINKER:--version-script=${script}" "LINKER:--no-undefined")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
endfunction()
