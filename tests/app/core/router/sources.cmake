list(APPEND SHELL_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/breakpoint_test.cpp)
