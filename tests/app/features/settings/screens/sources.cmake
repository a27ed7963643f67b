list(APPEND SETTINGS_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/settings_rows_logic_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/settings_pages_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/route_rule_pages_test.cpp)
