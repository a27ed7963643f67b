# Keep-top and keep-tags screens: the two dialogs, the card under the proxy list and the app-bar button.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
target_sources(app_ui PRIVATE
    ${_dir}/wrap_row_layout.h ${_dir}/wrap_row_layout.cpp
    ${_dir}/keep_top_controls.h ${_dir}/keep_top_controls.cpp
    ${_dir}/keep_top_dialog.h ${_dir}/keep_top_dialog.cpp
    ${_dir}/keep_tags_dialog.h ${_dir}/keep_tags_dialog.cpp
    ${_dir}/keep_tags_rows.h ${_dir}/keep_tags_rows.cpp
    ${_dir}/keep_tags_tray.h ${_dir}/keep_tags_tray.cpp
    ${_dir}/keep_top_run_bar.h ${_dir}/keep_top_run_bar.cpp
    ${_dir}/keep_top_footer.h ${_dir}/keep_top_footer.cpp)
