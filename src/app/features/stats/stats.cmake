# Traffic statistics.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
target_sources(app_logic PRIVATE
    ${_dir}/model/stats_failure.h ${_dir}/model/stats_failure.cpp
    ${_dir}/data/stats_repository.h ${_dir}/data/stats_repository.cpp
    ${_dir}/notifier/stats_notifier.h ${_dir}/notifier/stats_notifier.cpp)
