# The connection's state holder, with the in-flight guard it uses, its start-up step and the window service it shows
# failures with (listed here, as they came with it).
cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH _connection_dir)
cmake_path(GET _connection_dir PARENT_PATH _features_dir)
cmake_path(GET _features_dir PARENT_PATH _app_dir)
target_sources(app_logic PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/connection_notifier.h ${CMAKE_CURRENT_LIST_DIR}/connection_notifier.cpp
    ${_app_dir}/core/utils/single_call.h ${_app_dir}/core/utils/single_call.cpp
    ${_app_dir}/core/startup/restore_connection_step.h ${_app_dir}/core/startup/restore_connection_step.cpp)
include(${_features_dir}/window/window.cmake)
