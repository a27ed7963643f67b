# The logs page, its filter bar and the sharing sheets.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
target_sources(app_ui PRIVATE
    ${_dir}/widget/log_row_delegate.h ${_dir}/widget/log_row_delegate.cpp
    ${_dir}/widget/log_filter_bar.h ${_dir}/widget/log_filter_bar.cpp
    ${_dir}/widget/logs_page.h ${_dir}/widget/logs_page.cpp
    ${_dir}/widget/logs_share_modals.h ${_dir}/widget/logs_share_modals.cpp)
