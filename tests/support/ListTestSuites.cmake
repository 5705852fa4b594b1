# cmake -P script behind ludora_add_test_suites (TestSuites.cmake): asks the
# test binary for its cases and writes the CTest entries, one per suite, one
# per case for what must own its process.
cmake_minimum_required(VERSION 3.16)

string(REPLACE "|" ";" extra_args "${TEST_EXTRA_ARGS}")
string(REPLACE "|" ";" own_process "${TEST_OWN_PROCESS}")
string(REPLACE "|" ";" costs "${TEST_COSTS}")

execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${TEST_WORKING_DIR}"
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE result
    TIMEOUT 60)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${listing}${errors}")
endif()

# Parameter and type comments may hold any bytes, ";" and brackets included.
string(REGEX REPLACE "[ ]+#[^\n]*" "" listing "${listing}")
string(REPLACE ";" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(suites "")
set(index -1)
foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ]+)\\.$")
        math(EXPR index "${index} + 1")
        list(APPEND suites "${CMAKE_MATCH_1}")
        set(cases_${index} "")
    elseif(line MATCHES "^  ([^ ]+)$" AND index GREATER -1)
        set(case "${CMAKE_MATCH_1}")
        # Disabled cases run only when a test asks for them.
        if(NOT case MATCHES "^DISABLED_")
            list(APPEND cases_${index} "${case}")
        endif()
    endif()
endforeach()

function(quoted out text)
    set(${out} "[==[${text}]==]" PARENT_SCOPE)
endfunction()

set(args "")
foreach(arg IN LISTS extra_args)
    quoted(q "${arg}")
    string(APPEND args " ${q}")
endforeach()
quoted(exe "${TEST_EXECUTABLE}")
quoted(workdir "${TEST_WORKING_DIR}")

set(content "")
macro(add_entry name filter)
    quoted(qname "${TEST_PREFIX}${name}")
    quoted(qfilter "--gtest_filter=${filter}")
    string(APPEND content "add_test(${qname} ${exe} ${qfilter}${args})\n"
        "set_tests_properties(${qname} PROPERTIES WORKING_DIRECTORY ${workdir})\n")
    if(TEST_TIMEOUT)
        string(APPEND content "set_tests_properties(${qname} PROPERTIES TIMEOUT ${TEST_TIMEOUT})\n")
    endif()
    foreach(cost IN LISTS costs)
        if(cost MATCHES "^(.+)=([0-9]+)$" AND CMAKE_MATCH_1 STREQUAL "${name}")
            string(APPEND content "set_tests_properties(${qname} PROPERTIES COST ${CMAKE_MATCH_2})\n")
        endif()
    endforeach()
endmacro()

set(index 0)
foreach(suite IN LISTS suites)
    set(own_cases "")
    set(shared_cases "")
    foreach(case IN LISTS cases_${index})
        if("${suite}" IN_LIST own_process OR "${suite}.${case}" IN_LIST own_process)
            list(APPEND own_cases "${case}")
        else()
            list(APPEND shared_cases "${case}")
        endif()
    endforeach()
    if(shared_cases)
        if(own_cases)
            set(excluded "")
            foreach(case IN LISTS own_cases)
                list(APPEND excluded "${suite}.${case}")
            endforeach()
            string(REPLACE ";" ":" excluded "${excluded}")
            add_entry("${suite}" "${suite}.*-${excluded}")
        else()
            add_entry("${suite}" "${suite}.*")
        endif()
    endif()
    foreach(case IN LISTS own_cases)
        add_entry("${suite}.${case}" "${suite}.${case}")
    endforeach()
    math(EXPR index "${index} + 1")
endforeach()

file(WRITE "${CTEST_FILE}" "${content}")
