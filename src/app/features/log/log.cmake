# The core's log level, trace sessions, the logs view, log export and diagnostics.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
target_sources(app_logic PRIVATE
    ${_dir}/model/log_level.h ${_dir}/model/log_level.cpp
    ${_dir}/data/trace_session_notifier.h ${_dir}/data/trace_session_notifier.cpp
    ${_dir}/data/diagnostics_core.h ${_dir}/data/diagnostics_core.cpp
    ${_dir}/data/app_diagnostics.h ${_dir}/data/app_diagnostics.cpp
    ${_dir}/data/diagnostics_exporter.h ${_dir}/data/diagnostics_exporter.cpp)
