list(APPEND OPTIONS_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/trace_session_test.cpp)
