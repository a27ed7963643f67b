list(APPEND FOUNDATION_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/step_runner_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/startup_steps_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/error_hooks_test.cpp)
