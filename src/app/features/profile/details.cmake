# The profile details state and the configuration editor's logic: its working value, rows, printer and tables.
target_sources(app_logic PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/notifier/profile_details_notifier.h
    ${CMAKE_CURRENT_LIST_DIR}/notifier/profile_details_notifier.cpp
    ${CMAKE_CURRENT_LIST_DIR}/editor/editor_templates.h ${CMAKE_CURRENT_LIST_DIR}/editor/editor_templates.cpp
    ${CMAKE_CURRENT_LIST_DIR}/editor/json_paths.h ${CMAKE_CURRENT_LIST_DIR}/editor/json_paths.cpp
    ${CMAKE_CURRENT_LIST_DIR}/editor/json_text.h ${CMAKE_CURRENT_LIST_DIR}/editor/json_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/editor/json_tree_model.h ${CMAKE_CURRENT_LIST_DIR}/editor/json_tree_model.cpp
    ${CMAKE_CURRENT_LIST_DIR}/editor/node_menu.h ${CMAKE_CURRENT_LIST_DIR}/editor/node_menu.cpp
    ${CMAKE_CURRENT_LIST_DIR}/editor/json_editor_controller.h
    ${CMAKE_CURRENT_LIST_DIR}/editor/json_editor_controller.cpp
    ${CMAKE_CURRENT_LIST_DIR}/model/update_interval.h ${CMAKE_CURRENT_LIST_DIR}/model/update_interval.cpp)
