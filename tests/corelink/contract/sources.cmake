# Contract tests: generated messages and stubs of the core's services, and the route-rule JSON forms.
list(APPEND CORELINK_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/wire_bytes.h
    ${CMAKE_CURRENT_LIST_DIR}/service_contract_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wire_messages_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core_stub_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/route_rule_json_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/route_rule_factory_test.cpp)
list(APPEND CORELINK_TEST_LIBRARIES korvane_proto app_logic)
