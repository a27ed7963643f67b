# Dialog and bottom-sheet services, toasts: the widget half.
target_sources(app_ui PRIVATE
    core/router/dialog/widgets/dialog_host.h core/router/dialog/widgets/dialog_host.cpp
    core/router/dialog/widgets/dialog_support.h core/router/dialog/widgets/dialog_support.cpp
    core/router/dialog/widgets/custom_alert_dialog.h core/router/dialog/widgets/custom_alert_dialog.cpp
    core/router/dialog/widgets/chain_license_dialog.h core/router/dialog/widgets/chain_license_dialog.cpp
    core/router/dialog/widgets/local_proxy_dialog.h core/router/dialog/widgets/local_proxy_dialog.cpp
    core/router/dialog/widgets/proxy_field_editor.h core/router/dialog/widgets/proxy_field_editor.cpp
    core/router/dialog/widgets/app_dialog_views.cpp
    core/router/dialog/widgets/dialog_frame.h core/router/dialog/widgets/dialog_frame.cpp
    core/router/dialog/widgets/shared_dialogs.h
    core/router/dialog/widgets/confirmation_dialog.cpp
    core/router/dialog/widgets/vpn_admin_bg_service_dialog.cpp
    core/router/dialog/widgets/no_active_profile_dialog.cpp
    core/router/dialog/widgets/experimental_feature_notice_dialog.cpp
    core/router/dialog/widgets/deep_search_dialog.cpp
    core/router/dialog/widgets/proxy_info_dialog.h core/router/dialog/widgets/proxy_info_dialog.cpp
    core/router/dialog/widgets/free_profile_consent_dialog.cpp
    core/router/dialog/widgets/actions_at_closing_dialog.cpp
    core/router/dialog/widgets/setting_dialogs.h
    core/router/dialog/widgets/setting_picker_dialog.cpp
    core/router/dialog/widgets/setting_input_dialog.cpp
    core/router/dialog/widgets/setting_radio_dialog.cpp
    core/router/dialog/widgets/setting_checkbox_dialog.cpp
    core/router/dialog/widgets/setting_text_dialog.cpp
    core/router/dialog/widgets/sort_profiles_dialog.cpp
    core/notification/app_snack_bar.h core/notification/app_snack_bar.cpp
    core/notification/snack_bar_host.h core/notification/snack_bar_host.cpp)
