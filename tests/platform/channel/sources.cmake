list(APPEND PLATFORM_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/in_process_messenger_test.cpp)
