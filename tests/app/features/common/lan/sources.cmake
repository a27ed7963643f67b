list(APPEND LAN_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/phone_import_server_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lan_screens_test.cpp)
