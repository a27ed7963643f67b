list(APPEND PROFILES_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/db_test_support.h
    ${CMAKE_CURRENT_LIST_DIR}/db_schema_test.cpp)
