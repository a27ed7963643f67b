# Proxies.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
target_sources(app_logic PRIVATE
    ${_dir}/model/speed_test_direction.h
    ${_dir}/model/upload_test_bytes.h
    ${_dir}/model/proxy_failure.h ${_dir}/model/proxy_failure.cpp
    ${_dir}/model/outbound_rules.h ${_dir}/model/outbound_rules.cpp
    ${_dir}/model/regions.h ${_dir}/model/regions.cpp
    ${_dir}/data/proxy_repository.h ${_dir}/data/proxy_repository.cpp
    ${_dir}/data/proxy_repository_provider.h
    ${_dir}/active/active_outbound.h ${_dir}/active/active_outbound.cpp
    ${_dir}/active/main_outbounds_notifier.h ${_dir}/active/main_outbounds_notifier.cpp
    ${_dir}/active/active_proxy_notifier.h ${_dir}/active/active_proxy_notifier.cpp
    ${_dir}/active/active_proxy_card.h ${_dir}/active/active_proxy_card.cpp
    ${_dir}/model/organisations.h ${_dir}/model/organisations.cpp
    ${_dir}/model/delay_indicator_look.h ${_dir}/model/delay_indicator_look.cpp
    ${_dir}/model/proxies_sort.h ${_dir}/model/proxies_sort.cpp
    ${_dir}/model/proxy_sorting.h ${_dir}/model/proxy_sorting.cpp
    ${_dir}/model/shown_group.h ${_dir}/model/shown_group.cpp
    ${_dir}/notifier/proxies_overview_notifier.h ${_dir}/notifier/proxies_overview_notifier.cpp
    ${_dir}/model/proxy_list_model.h ${_dir}/model/proxy_list_model.cpp
    ${_dir}/model/proxy_tile_look.h ${_dir}/model/proxy_tile_look.cpp
    ${_dir}/model/proxy_tile_motion.h ${_dir}/model/proxy_tile_motion.cpp
    ${_dir}/model/speed_test_plan.h ${_dir}/model/speed_test_plan.cpp
    ${_dir}/model/insecure_reason.h ${_dir}/model/insecure_reason.cpp
    ${_dir}/model/single_proxy_config.h ${_dir}/model/single_proxy_config.cpp
    ${_dir}/model/proxy_info.h ${_dir}/model/proxy_info.cpp
    ${_dir}/notifier/deep_search_prompt.h ${_dir}/notifier/deep_search_prompt.cpp
    ${_dir}/notifier/proxy_toast.h ${_dir}/notifier/proxy_toast.cpp)
