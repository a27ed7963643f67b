# The settings screens: the preference rows, their editors and the option pages.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
target_sources(app_ui PRIVATE
    ${_dir}/widget/settings_glyphs.h
    ${_dir}/widget/region_flag.h ${_dir}/widget/region_flag.cpp
    ${_dir}/widget/leading_label.h
    ${_dir}/widget/preference_rows.h ${_dir}/widget/preference_rows.cpp
    ${_dir}/widget/access_link_tile.h ${_dir}/widget/access_link_tile.cpp
    ${_dir}/widget/option_page.h ${_dir}/widget/option_page.cpp
    ${_dir}/widget/chain_glyphs.h
    ${_dir}/widget/warp_tuning_sections.h ${_dir}/widget/warp_tuning_sections.cpp
    ${_dir}/widget/warp_hop_options.h ${_dir}/widget/warp_hop_options.cpp
    ${_dir}/pages/chain_options_page.h ${_dir}/pages/chain_options_page.cpp)
target_sources(app_ui PRIVATE
    ${_dir}/pages/general_page.h ${_dir}/pages/general_page.cpp
    ${_dir}/pages/dns_options_page.h ${_dir}/pages/dns_options_page.cpp
    ${_dir}/pages/tls_tricks_page.h ${_dir}/pages/tls_tricks_page.cpp)
target_sources(app_ui PRIVATE
    ${_dir}/pages/settings_page.h ${_dir}/pages/settings_page.cpp
    ${_dir}/pages/inbound_options_page.h ${_dir}/pages/inbound_options_page.cpp
    ${_dir}/pages/routing_options_page.h ${_dir}/pages/routing_options_page.cpp
    ${_dir}/pages/settings_pages.h ${_dir}/pages/settings_pages.cpp)
# The rows are described with designated initializers that name only what a row sets; g++ 12 warns about the rest
# although they have default member initializers. The option applies per file, so these files stay out of the
# unity batches.
get_property(_settings_ui_sources TARGET app_ui PROPERTY SOURCES)
list(FILTER _settings_ui_sources INCLUDE REGEX "features/settings/(widget|pages)/")
set_source_files_properties(${_settings_ui_sources} TARGET_DIRECTORY app_ui PROPERTIES
    SKIP_UNITY_BUILD_INCLUSION ON COMPILE_OPTIONS -Wno-missing-field-initializers)
