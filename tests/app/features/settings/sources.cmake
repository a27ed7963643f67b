list(APPEND OPTIONS_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/options_test_support.h
    ${CMAKE_CURRENT_LIST_DIR}/notifier_test_support.h
    ${CMAKE_CURRENT_LIST_DIR}/config_options_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/option_set_builder_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/config_option_notifier_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/reset_tunnel_notifier_test.cpp)
