# The profile screens: list state, the add operations, the page, the sheet and the dialogs.
list(APPEND PROFILES_UI_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/profiles_ui_fixture.h
    ${CMAKE_CURRENT_LIST_DIR}/profiles_state_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/add_profile_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/profile_screen_rules_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/profiles_screens_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/profiles_e2e_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/private_home.h
    ${PROJECT_SOURCE_DIR}/tests/support/standin_app_run.h
    ${PROJECT_SOURCE_DIR}/tests/support/standin_app_run.cpp)
