list(APPEND SHELL_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ambient_motion_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/frame_load_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ambient_loop_test.cpp)
