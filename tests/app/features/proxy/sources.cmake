list(APPEND PROXIES_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/outbound_rules_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/active_proxy_test.cpp)
list(APPEND PROXIES_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/keep_top_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/keep_tags_test.cpp)
list(APPEND PROXIES_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/keep_top_screens_test.cpp)
