# The chained-hop views: the moving icons, the mode button and menu, the timeline.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
target_sources(app_ui PRIVATE
    ${_dir}/widget/chain_icons.h ${_dir}/widget/chain_icons.cpp
    ${_dir}/widget/chain_timeline.h ${_dir}/widget/chain_timeline.cpp)
