# The core option preferences, the option-set builder and its failure.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
target_sources(app_logic PRIVATE
    ${_dir}/model/config_option_failure.h ${_dir}/model/config_option_failure.cpp
    ${_dir}/data/option_converters.h ${_dir}/data/option_converters.cpp
    ${_dir}/data/config_options.h ${_dir}/data/config_options.cpp ${_dir}/data/config_options_export.cpp
    ${_dir}/data/config_option_instances.h
    ${_dir}/data/config_option_instances_values.cpp ${_dir}/data/config_option_instances_enums.cpp
    ${_dir}/data/exported_preference.h
    ${_dir}/data/config_option_repository.h ${_dir}/data/config_option_repository.cpp
    ${_dir}/data/config_option_data_providers.h ${_dir}/data/config_option_data_providers.cpp)
# The options notifier and the tunnel reset.
target_sources(app_logic PRIVATE
    ${_dir}/notifier/config_option/option_import_forms.h ${_dir}/notifier/config_option/option_import_forms.cpp
    ${_dir}/notifier/config_option/config_option_notifier.h
    ${_dir}/notifier/config_option/config_option_notifier.cpp
    ${_dir}/notifier/reset_tunnel/reset_tunnel_notifier.h ${_dir}/notifier/reset_tunnel/reset_tunnel_notifier.cpp)
# What the option pages check and show, without widgets.
target_sources(app_logic PRIVATE
    ${_dir}/model/settings_rows_logic.h ${_dir}/model/settings_rows_logic.cpp
    ${_dir}/model/warp_options_logic.h ${_dir}/model/warp_options_logic.cpp)
