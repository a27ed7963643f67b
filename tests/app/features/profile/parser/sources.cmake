list(APPEND PROFILES_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/parser_test_support.h
    ${CMAKE_CURRENT_LIST_DIR}/download_problem_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/profile_headers_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/profile_download_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/profile_parse_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/link_expansion_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/profile_override_test.cpp)
