# Per-app routing: the flags, the backup document, the row access object and the marks of the page.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
target_sources(app_logic PRIVATE
    ${_dir}/model/pkg_flag.h ${_dir}/model/pkg_flag.cpp
    ${_dir}/model/per_app_proxy_backup.h ${_dir}/model/per_app_proxy_backup.cpp
    ${_dir}/data/installed_apps.h ${_dir}/data/installed_apps.cpp ${_dir}/model/app_list_share_args.h
    ${_dir}/model/app_list_order.h ${_dir}/model/app_list_order.cpp
    ${_dir}/data/app_proxy_dao.h ${_dir}/data/app_proxy_dao.cpp
    ${_dir}/notifier/app_list.h ${_dir}/notifier/app_list.cpp)
