# Widget sources of App, one block per folder.
target_sources(app_ui PRIVATE
    core/widget/native_splash.h core/widget/native_splash.cpp
    core/widget/gen_images.h core/widget/gen_images.cpp
    core/widget/custom_text_form_field.h core/widget/custom_text_form_field.cpp
    core/widget/text_field_controller.h)
target_sources(app_ui PRIVATE
    core/theme/widget/material_style.h core/theme/widget/material_style.cpp
    core/theme/widget/material_style_paint.h core/theme/widget/material_style_buttons.cpp
    core/theme/widget/material_style_inputs.cpp core/theme/widget/material_style_surfaces.cpp
    core/theme/widget/material_controls.h core/theme/widget/material_controls.cpp
    core/theme/widget/busy_indicator.h core/theme/widget/busy_indicator.cpp
    core/widget/link_focus_stop.h core/widget/link_focus_stop.cpp
    core/widget/wrapped_text.h core/widget/wrapped_text.cpp
    core/widget/transition.h core/widget/transition.cpp
    core/widget/reveal.h core/widget/reveal.cpp
    core/widget/country_flag.h core/widget/country_flag.cpp
    core/widget/glyph_label.h core/widget/glyph_label.cpp
    core/widget/logo_view.h core/widget/logo_view.cpp)
target_sources(app_ui PRIVATE
    core/widget/plugins/qt_file_dialogs.h core/widget/plugins/qt_file_dialogs.cpp
    core/widget/plugins/qt_clipboard.h core/widget/plugins/qt_clipboard.cpp
    core/widget/plugins/qt_window_manager.h core/widget/plugins/qt_window_manager.cpp
    core/widget/plugins/qt_system_tray.h core/widget/plugins/qt_system_tray.cpp
    core/widget/plugins/platform_plugins.h core/widget/plugins/platform_plugins.cpp)
target_sources(app_ui PRIVATE
    bootstrap.h bootstrap.cpp
    features/app/app.h features/app/app.cpp
    features/app/startup_error_view.h features/app/startup_error_view.cpp
    features/app/app_pages.h features/app/app_pages.cpp
    core/router/adaptive_layout/my_adaptive_layout.h core/router/adaptive_layout/my_adaptive_layout.cpp)
target_sources(app_ui PRIVATE
    features/common/widget/pref_tile.h features/common/widget/pref_tile.cpp
    features/common/widget/general_pref_tiles.h features/common/widget/general_pref_tiles.cpp
    features/common/widget/shared_views.h features/common/widget/shared_views.cpp
    features/intro/widget/intro_page.h features/intro/widget/intro_page.cpp
    features/about/widget/about_page.h features/about/widget/about_page.cpp)
include(${CMAKE_CURRENT_LIST_DIR}/core/router/dialog/dialogs_ui.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/core/db/widget/db_widget.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/features/connection/widget/widget.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/core/widget/ambient/ambient.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/features/profile/screens_ui.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/features/profile/details_ui.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/features/window/widget/window_widget.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/features/shortcut/widget/shortcut_widget.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/features/settings/settings_ui.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/features/route_rules/route_rules_ui.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/features/app_based_routing/app_based_routing_ui.cmake OPTIONAL)
target_sources(app_ui PRIVATE
    core/widget/glyphs.h core/widget/glyphs.cpp
    core/widget/painted_box.h
    core/widget/progress_ring.h core/widget/progress_ring.cpp
    core/theme/widget/current_scheme.h)
include(${CMAKE_CURRENT_LIST_DIR}/features/proxy/widget/widget.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/features/proxy/widget/keep_top/keep_top_widget.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/features/proxy/overview/overview.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/features/home/home_ui.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/features/chain/chain_ui.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/features/log/log_ui.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/features/app_update/widget/app_update_ui.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/features/crash_report/widget/crash_report_ui.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/features/common/lan/lan_ui.cmake)
