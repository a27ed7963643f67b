# Connection status and failures, the connection notifier and its repository.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
target_sources(app_logic PRIVATE
    ${_dir}/model/connection_failure.h ${_dir}/model/connection_failure.cpp
    ${_dir}/model/connection_status.h ${_dir}/model/connection_status.cpp)
include(${_dir}/data/repository.cmake OPTIONAL)
include(${_dir}/notifier/notifier.cmake OPTIONAL)
