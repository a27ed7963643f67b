# The end-to-end run: a subscription from a loopback server, connected and disconnected on the stand-in core.
list(APPEND CONNECTION_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/connection_e2e_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/private_home.h
    ${PROJECT_SOURCE_DIR}/tests/support/standin_app_run.h
    ${PROJECT_SOURCE_DIR}/tests/support/standin_app_run.cpp)
