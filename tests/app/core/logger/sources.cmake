list(APPEND FOUNDATION_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/log_format_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/log_ring_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/logging_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_crash_store_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/log_path_resolver_test.cpp)
