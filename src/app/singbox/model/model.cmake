# The core's option set, its enums and the core status.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
target_sources(app_logic PRIVATE
    ${_dir}/enum_faces.h
    ${_dir}/option_enums.h ${_dir}/option_enums.cpp
    ${_dir}/proxy_type.h ${_dir}/proxy_type.cpp
    ${_dir}/option_json.h ${_dir}/option_json.cpp
    ${_dir}/singbox_warp_tuning.h ${_dir}/singbox_warp_tuning.cpp
    ${_dir}/singbox_hop_options.h ${_dir}/singbox_hop_options.cpp
    ${_dir}/singbox_tls_tricks.h ${_dir}/singbox_tls_tricks.cpp
    ${_dir}/singbox_config_option.h ${_dir}/singbox_config_option.cpp
    ${_dir}/core_status.h ${_dir}/core_status.cpp)
