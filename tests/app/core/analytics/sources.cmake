list(APPEND FOUNDATION_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/recording_error_report_client.h
    ${CMAKE_CURRENT_LIST_DIR}/error_report_mapping_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/analytics_controller_test.cpp)
