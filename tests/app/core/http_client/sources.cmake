list(APPEND FOUNDATION_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/http_test_support.h
    ${CMAKE_CURRENT_LIST_DIR}/app_http_client_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/http_retry_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/http_proxy_route_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/http_download_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/http_hostile_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/http_framing_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/http_client_provider_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/http_local_address_test.cpp)
