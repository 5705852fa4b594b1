# Registers a gtest binary with CTest one suite per entry: every case of a
# suite runs in one process (one X server for an X test binary), which the
# harness puts back into a known state between cases. Suites or single cases
# that must own a fresh process (and so a fresh X server) are named after
# OWN_PROCESS and get an entry per case.
#
#   ludora_add_test_suites(target [PREFIX p] [EXTRA_ARGS ...]
#                          [OWN_PROCESS Suite|Suite.Case ...] [TIMEOUT s]
#                          [COSTS Entry=s ...])
#
# COSTS gives the seconds an entry (named without the prefix) took here.
# A build folder whose tests never ran has no times of its own, and ctest
# would start the entries in the order they are listed: the longest, started
# last, would run on alone. With costs it starts them first.
#
# Without TIMEOUT an entry may take LUDORA_TEST_TIMEOUT seconds; either is
# multiplied by LUDORA_TEST_TIMEOUT_SCALE (a sanitizer build runs several
# times slower). A suite that hangs then fails on its own, not at ctest's
# --timeout.
#
# The list is read from the binary after each build, as gtest_discover_tests
# does, so new cases need no CMake change.

set(LUDORA_TEST_TIMEOUT 180 CACHE STRING "Seconds a test entry may take unless its suite says otherwise")
set(LUDORA_TEST_TIMEOUT_SCALE 1 CACHE STRING "Factor for every test entry's timeout")

set(LUDORA_LIST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/ListTestSuites.cmake")

function(ludora_add_test_suites target)
    cmake_parse_arguments(ARG "" "PREFIX;TIMEOUT" "EXTRA_ARGS;OWN_PROCESS;COSTS" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT ${LUDORA_TEST_TIMEOUT})
    endif()
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * ${LUDORA_TEST_TIMEOUT_SCALE}")
    get_property(counter TARGET ${target} PROPERTY LUDORA_SUITE_LIST_COUNTER)
    if(NOT counter)
        set(counter 0)
    endif()
    math(EXPR counter "${counter} + 1")
    set_property(TARGET ${target} PROPERTY LUDORA_SUITE_LIST_COUNTER ${counter})

    set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites${counter}")
    set(tests_file "${base}_tests.cmake")
    set(include_file "${base}_include.cmake")
    # Lists travel as "|"-separated strings: a ";" would split the -D value.
    string(REPLACE ";" "|" extra "${ARG_EXTRA_ARGS}")
    string(REPLACE ";" "|" own "${ARG_OWN_PROCESS}")
    string(REPLACE ";" "|" costs "${ARG_COSTS}")
    add_custom_command(TARGET ${target} POST_BUILD
        BYPRODUCTS "${tests_file}"
        COMMAND "${CMAKE_COMMAND}"
                -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
                -D "TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
                -D "TEST_PREFIX=${ARG_PREFIX}"
                -D "TEST_EXTRA_ARGS=${extra}"
                -D "TEST_OWN_PROCESS=${own}"
                -D "TEST_TIMEOUT=${ARG_TIMEOUT}"
                -D "TEST_COSTS=${costs}"
                -D "CTEST_FILE=${tests_file}"
                -P "${LUDORA_LIST_SUITES_SCRIPT}"
        VERBATIM)
    file(WRITE "${include_file}"
        "if(EXISTS \"${tests_file}\")\n"
        "  include(\"${tests_file}\")\n"
        "else()\n"
        "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
