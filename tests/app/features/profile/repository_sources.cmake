list(APPEND PROFILES_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/profile_repository_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/profiles_update_notifier_test.cpp)
