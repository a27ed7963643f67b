target_sources(app_logic PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/http_cancel_token.h ${CMAKE_CURRENT_LIST_DIR}/http_cancel_token.cpp
    ${CMAKE_CURRENT_LIST_DIR}/http_retry_policy.h ${CMAKE_CURRENT_LIST_DIR}/http_retry_policy.cpp
    ${CMAKE_CURRENT_LIST_DIR}/port_probe.h ${CMAKE_CURRENT_LIST_DIR}/port_probe.cpp
    ${CMAKE_CURRENT_LIST_DIR}/http_exchange.h ${CMAKE_CURRENT_LIST_DIR}/http_exchange.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_http_client.h ${CMAKE_CURRENT_LIST_DIR}/app_http_client.cpp
    ${CMAKE_CURRENT_LIST_DIR}/http_proxy_options.h
    ${CMAKE_CURRENT_LIST_DIR}/http_client_provider.h ${CMAKE_CURRENT_LIST_DIR}/http_client_provider.cpp)
target_sources(app_logic PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/http_body_decoder.h ${CMAKE_CURRENT_LIST_DIR}/http_body_decoder.cpp)
# Inflates gzip and deflate bodies.
find_package(ZLIB REQUIRED)
target_link_libraries(app_logic PRIVATE ZLIB::ZLIB)
