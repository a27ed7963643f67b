# Logic sources of App, one block per folder.
target_sources(app_logic PRIVATE
    core/theme/platform_brightness.h core/theme/platform_brightness.cpp)
