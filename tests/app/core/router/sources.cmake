list(APPEND SHELL_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/breakpoint_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_redirect_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/routing_config_test.cpp)
include(${CMAKE_CURRENT_LIST_DIR}/dialogs.cmake)
