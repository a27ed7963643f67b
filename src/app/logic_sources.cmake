# Logic sources of App, one block per folder.
target_sources(app_logic PRIVATE
    core/theme/platform_brightness.h core/theme/platform_brightness.cpp)
include(${CMAKE_CURRENT_LIST_DIR}/core/localization/localization.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/korvanecore/korvanecore.cmake OPTIONAL)
