# Update check, download and install.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
target_sources(app_logic PRIVATE
    ${_dir}/model/semantic_version.h ${_dir}/model/semantic_version.cpp
    ${_dir}/model/remote_version_entity.h ${_dir}/model/remote_version_entity.cpp
    ${_dir}/model/app_update_state.h ${_dir}/model/app_update_state.cpp
    ${_dir}/model/app_updater_state.h
    ${_dir}/model/install_kind.h ${_dir}/model/install_kind.cpp
    ${_dir}/data/github_release_parser.h ${_dir}/data/github_release_parser.cpp
    ${_dir}/data/app_update_repository.h ${_dir}/data/app_update_repository.cpp
    ${_dir}/data/update_download_folder.h ${_dir}/data/update_download_folder.cpp
    ${_dir}/data/app_updater.h ${_dir}/data/app_updater.cpp
    ${_dir}/notifier/app_update_notifier.h ${_dir}/notifier/app_update_notifier.cpp
    ${_dir}/notifier/update_offer.h ${_dir}/notifier/update_offer.cpp)
