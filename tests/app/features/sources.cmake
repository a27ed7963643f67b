list(APPEND FOUNDATION_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/bootstrap_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shell_widgets_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform_plugins_test.cpp)
