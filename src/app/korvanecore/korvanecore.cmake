# Core link: the wire contract's JSON forms and message factories (stubs come from korvane_proto).
target_sources(app_logic PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/route_rule_factory.h ${CMAKE_CURRENT_LIST_DIR}/route_rule_factory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/route_rule_json.h ${CMAKE_CURRENT_LIST_DIR}/route_rule_json.cpp)
target_link_libraries(app_logic PUBLIC korvane_proto)
