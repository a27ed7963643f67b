list(APPEND OPTIONS_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/singbox_config_option_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/option_enums_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core_status_test.cpp)
