list(APPEND DIAGNOSTICS_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/crash_reports_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/diagnostics_export_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/logs_overview_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/logs_page_test.cpp)
