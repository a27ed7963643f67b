# The shortcut layer and the arrow-key focus moves.
target_sources(app_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/shortcut_wrapper.h ${CMAKE_CURRENT_LIST_DIR}/shortcut_wrapper.cpp
    ${CMAKE_CURRENT_LIST_DIR}/arrow_keys_move_focus.h ${CMAKE_CURRENT_LIST_DIR}/arrow_keys_move_focus.cpp)
