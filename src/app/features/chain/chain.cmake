# Chained-hop slots and modes.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
target_sources(app_logic PRIVATE
    ${_dir}/model/chain_type.h ${_dir}/model/chain_type.cpp
    ${_dir}/model/chain_mode.h ${_dir}/model/chain_mode.cpp
    ${_dir}/model/chain_timeline_level.h ${_dir}/model/chain_timeline_level.cpp
    ${_dir}/model/chain_const.h ${_dir}/model/chain_const.cpp
    ${_dir}/model/chain_icon_geometry.h ${_dir}/model/chain_icon_geometry.cpp
    ${_dir}/model/chain_menu_choice.h ${_dir}/model/chain_menu_choice.cpp
    ${_dir}/notifier/chain_profile_notifier.h ${_dir}/notifier/chain_profile_notifier.cpp)
