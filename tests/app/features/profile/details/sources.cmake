# The profile details page, its state and the configuration editor.
list(APPEND PROFILES_UI_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/json_editor_logic_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/profile_details_state_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/profile_details_fixture.h
    ${CMAKE_CURRENT_LIST_DIR}/profile_details_page_test.cpp)
