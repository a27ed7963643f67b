# Crash reports: which crash to offer, the client's crash texts and their excerpts.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
target_sources(app_logic PRIVATE
    ${_dir}/model/crash_excerpt.h ${_dir}/model/crash_excerpt.cpp
    ${_dir}/model/crash_offer.h ${_dir}/model/crash_offer.cpp
    ${_dir}/notifier/crash_report_notifier.h ${_dir}/notifier/crash_report_notifier.cpp)
