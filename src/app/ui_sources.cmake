# Widget sources of App, one block per folder.
target_sources(app_ui PRIVATE
    core/widget/native_splash.h core/widget/native_splash.cpp)
