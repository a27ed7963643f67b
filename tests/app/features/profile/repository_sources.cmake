list(APPEND PROFILES_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/profile_repository_test.cpp)
