list(APPEND FOUNDATION_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/app_info_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_directories_test.cpp)
