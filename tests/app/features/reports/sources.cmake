# Problem reports, report links and the updater.
list(APPEND REPORTS_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/update_check_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_updater_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/update_feed_e2e_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/report_links_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/report_scrubber_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/report_flow_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/report_dialog_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/new_version_dialog_test.cpp
)
