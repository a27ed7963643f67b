list(APPEND SETTINGS_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/settings_rows_logic_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/settings_pages_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/access_link_tile_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/route_rule_pages_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/per_app_test_support.h
    ${CMAKE_CURRENT_LIST_DIR}/per_app_store_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/chain_options_page_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_list_page_test.cpp)
