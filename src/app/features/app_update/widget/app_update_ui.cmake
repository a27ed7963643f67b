# The update offer.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
target_sources(app_ui PRIVATE
    ${_dir}/new_version_dialog.h ${_dir}/new_version_dialog.cpp)
