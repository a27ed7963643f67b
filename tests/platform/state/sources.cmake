list(APPEND PLATFORM_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/async_provider_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/async_value_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/family_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/notifier_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/provider_container_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/provider_cycle_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/provider_lifetime_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/provider_override_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/provider_reentrancy_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/provider_select_test.cpp)
