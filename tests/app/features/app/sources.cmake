list(APPEND SHELL_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/app_lifecycle_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_shell_test.cpp)
