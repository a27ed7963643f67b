list(APPEND PLATFORM_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/clock_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stack_trace_test.cpp)
