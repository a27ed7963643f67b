# Shared views: marquee, animated-switch keys, menus.
list(APPEND SHELL_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/shared_views_test.cpp)
