list(APPEND FOUNDATION_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/preferences_read_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/preferences_write_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/json_file_key_value_store_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/preferences_migration_test.cpp)
