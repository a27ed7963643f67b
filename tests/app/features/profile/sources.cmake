list(APPEND PROFILES_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/active_profile_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/profile_model_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/profile_rows_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/user_override_test.cpp)
include(${CMAKE_CURRENT_LIST_DIR}/parser/sources.cmake OPTIONAL)
