list(APPEND PLATFORM_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/backoff_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/behavior_subject_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cancel_on_unsubscribe_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/clock_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/delay_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/detached_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/exception_handler_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lazy_task_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/off_thread_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/race_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/resubscribing_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stack_trace_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/start_with_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/thread_end_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wait_at_most_test.cpp)
