# The connection notifier, its in-flight guard and the window service it uses.
list(APPEND CONNECTION_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/single_call_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/connection_notifier_fixture.h
    ${CMAKE_CURRENT_LIST_DIR}/connection_notifier_test.cpp)
