# The route-rule store.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
target_sources(app_logic PRIVATE
    ${_dir}/builtin_rule.h ${_dir}/builtin_rule.cpp
    ${_dir}/route_rule_list.h ${_dir}/route_rule_list.cpp
    ${_dir}/rules_notifier.h ${_dir}/rules_notifier.cpp ${_dir}/rules_import_export.cpp
    ${_dir}/rule_json.h ${_dir}/rule_json.cpp
    ${_dir}/rule_enum.h ${_dir}/rule_enum.cpp
    ${_dir}/rule_notifier.h ${_dir}/rule_notifier.cpp ${_dir}/rule_edit_session.cpp
    ${_dir}/rule_presentation.h ${_dir}/rule_presentation.cpp)
