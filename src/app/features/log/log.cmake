# The core's log level and trace sessions.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
target_sources(app_logic PRIVATE
    ${_dir}/model/log_level.h ${_dir}/model/log_level.cpp
    ${_dir}/data/trace_session_notifier.h ${_dir}/data/trace_session_notifier.cpp)
