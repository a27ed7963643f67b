list(APPEND PROFILES_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/link_parsers_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/uri_utils_test.cpp)
list(APPEND PROFILES_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/atomic_writers_test.cpp)
