list(APPEND STARTUP_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup_sequence_test.cpp)
# The whole list in one run on the stand-in core (found through QUILLMARSH_BIN_DIR).
list(APPEND STARTUP_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/full_startup_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/private_home.h
    ${PROJECT_SOURCE_DIR}/tests/support/standin_app_run.h
    ${PROJECT_SOURCE_DIR}/tests/support/standin_app_run.cpp)
