# The control style and the icon set.
list(APPEND SHELL_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/material_style_test.cpp)
