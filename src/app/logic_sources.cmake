# Logic sources of App, one block per folder.
target_sources(app_logic PRIVATE
    core/theme/platform_brightness.h core/theme/platform_brightness.cpp
    core/theme/app_theme_mode.h core/theme/app_theme_mode.cpp
    core/theme/color_scheme.h core/theme/color_scheme.cpp
    core/theme/connection_button_theme.h core/theme/connection_button_theme.cpp
    core/theme/app_theme.h core/theme/app_theme.cpp
    core/theme/theme_preferences.h core/theme/theme_preferences.cpp
    core/theme/app_icons.h core/theme/app_icons.cpp
    core/theme/material_metrics.h core/theme/material_metrics.cpp)
target_sources(app_logic PRIVATE
    core/haptic/haptic_service.h core/haptic/haptic_service.cpp)
target_sources(app_logic PRIVATE
    core/localization/locale_preferences.h core/localization/locale_preferences.cpp
    core/localization/app_locale_names.h core/localization/app_locale_names.cpp
    core/localization/translations_provider.h core/localization/translations_provider.cpp
    core/localization/toolkit_translations.h core/localization/toolkit_translations.cpp)
target_sources(app_logic PRIVATE
    core/model/optional_range.h core/model/optional_range.cpp
    core/model/region_presentation.h core/model/region_presentation.cpp)
target_sources(app_logic PRIVATE
    core/preferences/store_write_error.h core/preferences/show_then_store.h)
target_sources(app_logic PRIVATE
    core/logger/error_hooks.h core/logger/error_hooks.cpp)
target_sources(app_logic PRIVATE
    core/startup/step_runner.h
    core/startup/startup_steps.h core/startup/startup_steps.cpp
    core/startup/restore_connection_step.h core/startup/restore_connection_step.cpp)
target_sources(app_logic PRIVATE
    core/utils/system_battery_monitor.h core/utils/system_battery_monitor.cpp)
target_link_libraries(app_logic PUBLIC Qt6::DBus)
include(${CMAKE_CURRENT_LIST_DIR}/core/localization/localization.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/korvanecore/korvanecore.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/core/app_info/app_info.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/core/directories/directories.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/core/preferences/preferences.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/core/logger/logger.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/core/model/model.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/core/utils/utils.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/singbox/model/model.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/features/settings/settings.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/features/route_rules/route_rules.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/features/app_based_routing/app_based_routing.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/features/connection/connection.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/features/chain/chain.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/features/proxy/proxy.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/features/stats/stats.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/features/home/home.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/features/window/window.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/features/system_tray/system_tray.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/features/auto_start/auto_start.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/features/shortcut/shortcut.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/features/log/log.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/features/profile/data/profile_override.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/core/db/db.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/features/profile/profile.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/features/profile/profile_repository.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/features/profile/screens.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/core/http_client/http_client.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/core/analytics/analytics.cmake OPTIONAL)
target_sources(app_logic PRIVATE
    core/router/adaptive_layout/breakpoint.h core/router/adaptive_layout/breakpoint.cpp
    core/router/app_router/helper/active_breakpoint_notifier.h
    core/router/app_router/helper/active_breakpoint_notifier.cpp)
target_sources(app_logic PRIVATE
    core/router/app_router/app_redirect.h core/router/app_router/app_redirect.cpp
    core/router/app_router/helper/custom_transition.h core/router/app_router/helper/custom_transition.cpp
    core/router/app_router/routing_config_notifier.h core/router/app_router/routing_config_notifier.cpp
    core/router/app_router/app_router_notifier.h core/router/app_router/app_router_notifier.cpp
    core/router/adaptive_layout/back_rule.h core/router/adaptive_layout/back_rule.cpp
    features/app/app_lifecycle.h features/app/app_lifecycle.cpp
    features/app/start_of_run_checks.h)
include(${CMAKE_CURRENT_LIST_DIR}/core/router/dialog/dialogs.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/core/ambient/ambient.cmake)
target_sources(app_logic PRIVATE
    features/intro/region_detector.h features/intro/region_detector.cpp
    features/intro/intro_actions.h features/intro/intro_actions.cpp
    features/intro/project_links.h
    features/common/shared_view_rules.h features/common/shared_view_rules.cpp)
