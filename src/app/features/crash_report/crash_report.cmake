# Crash reports and the problem report: which crash to offer, the crash texts and their excerpts, the report's
# links, the scrubber and the dialog's flow.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
target_sources(app_logic PRIVATE
    ${_dir}/model/crash_excerpt.h ${_dir}/model/crash_excerpt.cpp
    ${_dir}/model/crash_offer.h ${_dir}/model/crash_offer.cpp
    ${_dir}/notifier/crash_report_notifier.h ${_dir}/notifier/crash_report_notifier.cpp
    ${_dir}/model/report_flow.h ${_dir}/model/report_flow.cpp
    ${_dir}/data/report_destinations.h
    ${_dir}/data/report_services.h ${_dir}/data/report_services.cpp ${_dir}/data/app_report_services.cpp
    ${_dir}/data/telegram_report_link.h ${_dir}/data/telegram_report_link.cpp
    ${_dir}/data/report_links.h ${_dir}/data/report_links.cpp
    ${_dir}/data/report_scrubber.h ${_dir}/data/report_scrubber.cpp)
