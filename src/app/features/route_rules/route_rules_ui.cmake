# The route-rule screens: the rule tile of the routing page, the rule page and its list editors.
set(_dir ${CMAKE_CURRENT_LIST_DIR}/widget)
target_sources(app_ui PRIVATE
    ${_dir}/rule_chips.h ${_dir}/rule_chips.cpp
    ${_dir}/setting_rows.h ${_dir}/setting_rows.cpp
    ${_dir}/rule_tile.h ${_dir}/rule_tile.cpp
    ${_dir}/rule_page.h ${_dir}/rule_page.cpp
    ${_dir}/generic_list_page.h ${_dir}/generic_list_page.cpp
    ${_dir}/route_rule_pages.h ${_dir}/route_rule_pages.cpp)
# Other screens bring their own file-local names (Glyph helpers); these stay out of the unity batches.
set_source_files_properties(${_dir}/rule_chips.cpp ${_dir}/setting_rows.cpp ${_dir}/rule_tile.cpp
    ${_dir}/rule_page.cpp ${_dir}/generic_list_page.cpp ${_dir}/route_rule_pages.cpp
    TARGET_DIRECTORY app_ui PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON COMPILE_OPTIONS -Wno-missing-field-initializers)
