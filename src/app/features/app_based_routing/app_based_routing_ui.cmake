# The per-app routing page and its share sheet.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
target_sources(app_ui PRIVATE
    ${_dir}/widget/app_list_page.h ${_dir}/widget/app_list_page.cpp
    ${_dir}/widget/app_list_share_modal.h ${_dir}/widget/app_list_share_modal.cpp)
# Their file-local helpers keep short names; out of the unity batches they cannot meet another screen's.
set_source_files_properties(${_dir}/widget/app_list_page.cpp ${_dir}/widget/app_list_share_modal.cpp
    TARGET_DIRECTORY app_ui PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
