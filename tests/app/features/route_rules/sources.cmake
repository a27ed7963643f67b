list(APPEND OPTIONS_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/rules_notifier_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rule_editing_test.cpp)
