list(APPEND STARTUP_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup_sequence_test.cpp)
