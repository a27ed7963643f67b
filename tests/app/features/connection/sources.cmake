list(APPEND OPTIONS_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/connection_failure_test.cpp)
