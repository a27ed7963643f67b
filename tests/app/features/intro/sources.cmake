# The first-run introduction: region detection, the automatic selection and the page.
list(APPEND SHELL_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/intro_test.cpp)
