# Dialog and bottom-sheet services, toasts and the link stream.
list(APPEND SHELL_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/dialog_notifier_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dialog_host_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shared_dialogs_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/setting_dialogs_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/deep_link_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../notification/toast_test.cpp)
