list(APPEND PROXIES_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/outbound_rules_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/active_proxy_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/proxies_overview_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/proxy_list_model_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/proxy_tile_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/proxy_tile_motion_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/proxy_export_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/proxies_page_test.cpp)
list(APPEND PROXIES_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/keep_top_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/keep_tags_test.cpp)
list(APPEND PROXIES_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/keep_top_screens_test.cpp)
list(APPEND PROXIES_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/flag_pictures_test.cpp)
list(APPEND PROXIES_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/deep_search_prompt_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/outbound_info_widget_test.cpp)
