list(APPEND PROFILES_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/db_test_support.h
    ${CMAKE_CURRENT_LIST_DIR}/db_schema_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/salvage_fixtures.h
    ${CMAKE_CURRENT_LIST_DIR}/refusing_vfs.h
    ${CMAKE_CURRENT_LIST_DIR}/db_salvage_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/db_recovery_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/widget/db_wipe_prompt_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/widget/database_step_test.cpp)
