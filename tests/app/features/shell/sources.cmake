list(APPEND SHELL_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/window_notifier_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_wrapper_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/system_tray_notifier_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/desktop_status_badge_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/auto_start_notifier_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shortcut_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tray_pictures_test.cpp)
