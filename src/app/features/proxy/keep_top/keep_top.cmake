# Keep top and keep tags: what a big subscription keeps running.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
target_sources(app_logic PRIVATE
    ${_dir}/keep_top_profile.h ${_dir}/keep_top_profile.cpp
    ${_dir}/profile_proxies.h ${_dir}/profile_proxies.cpp
    ${_dir}/keep_top_counts.h ${_dir}/keep_top_counts.cpp
    ${_dir}/keep_top_proxies.h ${_dir}/keep_top_proxies.cpp
    ${_dir}/keep_top_notifier.h ${_dir}/keep_top_notifier.cpp
    ${_dir}/keep_tags_model.h ${_dir}/keep_tags_model.cpp
    ${_dir}/keep_tags_runs.h ${_dir}/keep_tags_runs.cpp
    ${_dir}/keep_top_footer_state.h ${_dir}/keep_top_footer_state.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../../../core/router/dialog/keep_top_dialog_args.h)
