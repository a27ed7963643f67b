# The problem-report dialog and its views.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
target_sources(app_ui PRIVATE
    ${_dir}/report_style.h
    ${_dir}/trace_session_view.h ${_dir}/trace_session_view.cpp
    ${_dir}/report_blocks.h ${_dir}/report_blocks.cpp
    ${_dir}/crash_report_dialog.h ${_dir}/crash_report_dialog.cpp ${_dir}/report_send_page.cpp)
