# Dialog and bottom-sheet services, toasts and deep links: the logic half.
target_sources(app_logic PRIVATE
    core/router/dialog/dialog_route.h core/router/dialog/dialog_route.cpp
    core/router/dialog/global_key.h core/router/dialog/root_nav_key.h core/router/dialog/root_nav_key.cpp
    core/router/dialog/dialog_args.h core/router/dialog/profile_dialog_args.h
    core/router/dialog/diagnostics_dialog_args.h
    core/router/dialog/consent_markdown.h core/router/dialog/consent_markdown.cpp
    core/router/dialog/setting_dialog_args.h core/router/dialog/setting_dialog_args.cpp
    core/router/dialog/proxy_links.h core/router/dialog/proxy_links.cpp
    core/router/dialog/dialog_notifier.h core/router/dialog/dialog_notifier.cpp
    core/router/bottom_sheets/bottom_sheets_notifier.h core/router/bottom_sheets/bottom_sheets_notifier.cpp
    core/notification/notification_type.h core/notification/notification_type.cpp
    core/notification/app_scaffold_messenger_key.h core/notification/app_scaffold_messenger_key.cpp
    core/notification/in_app_notification_controller.h core/notification/in_app_notification_controller.cpp
    core/router/deep_linking/my_app_links.h core/router/deep_linking/my_app_links.cpp
    core/router/deep_linking/import_link_queue.h core/router/deep_linking/import_link_queue.cpp)
