find_package(GTest REQUIRED)

# One executable per subsystem, run by ctest as SHARDS processes (GoogleTest's own sharding, default 2) with the
# subsystem's label. A sanitised test executable takes about two seconds to start, far more than most tests take
# to run, so one process per test would spend most of a test run starting processes.
# ISOLATED names tests that must have a process to themselves (they start something that lives as long as the
# process); each runs alone and the shards leave it out.
function(quillmarsh_add_test_suite name)
    cmake_parse_arguments(ARG "" "LABEL;SHARDS" "SOURCES;LIBRARIES;ISOLATED" ${ARGN})
    if(NOT ARG_SHARDS)
        set(ARG_SHARDS 2)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE quillmarsh_common test_support ${ARG_LIBRARIES})
    # In a unity build the test files of a suite are compiled a few at a time: the headers every test reads (Qt,
    # GoogleTest, the app's) are read once per batch and their templates made once. Small batches keep the memory of
    # a sanitised compile within reach of a parallel build. File-local helpers therefore need names unique in their
    # suite.
    set_target_properties(${name} PROPERTIES AUTOMOC ON RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
                                             UNITY_BUILD_BATCH_SIZE 12)

    set(environment QT_QPA_PLATFORM=offscreen)
    set(filter "*")
    if(ARG_ISOLATED)
        list(JOIN ARG_ISOLATED ":" excluded)
        set(filter "*-${excluded}")
    endif()
    math(EXPR last "${ARG_SHARDS} - 1")
    foreach(index RANGE ${last})
        set(test ${name}.shard${index})
        add_test(NAME ${test} COMMAND ${name} --gtest_filter=${filter})
        set_tests_properties(${test} PROPERTIES
            LABELS ${ARG_LABEL} TIMEOUT 900
            ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index}")
    endforeach()
    foreach(isolated IN LISTS ARG_ISOLATED)
        add_test(NAME ${name}.${isolated} COMMAND ${name} --gtest_filter=${isolated})
        set_tests_properties(${name}.${isolated} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 300
                             ENVIRONMENT "${environment}")
    endforeach()
endfunction()
