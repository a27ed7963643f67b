list(APPEND PLATFORM_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/route_location_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/router_view_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/route_table_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/router_test.cpp)
