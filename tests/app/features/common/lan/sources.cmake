list(APPEND LAN_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/phone_import_server_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lan_screens_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/free_profiles_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/free_profiles_e2e_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/standin_app_run.h
    ${PROJECT_SOURCE_DIR}/tests/support/standin_app_run.cpp)
