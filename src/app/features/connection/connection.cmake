# Connection status and failures, the connection notifier and its repository.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
target_sources(app_logic PRIVATE
    ${_dir}/model/connection_failure.h ${_dir}/model/connection_failure.cpp
    ${_dir}/model/connection_status.h ${_dir}/model/connection_status.cpp
    ${_dir}/data/connection_repository.h
    ${_dir}/notifier/connection_notifier.h ${_dir}/notifier/connection_notifier.cpp)
