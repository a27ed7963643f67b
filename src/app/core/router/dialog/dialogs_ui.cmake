# Dialog and bottom-sheet services, toasts: the widget half.
target_sources(app_ui PRIVATE
    core/router/dialog/widgets/dialog_host.h core/router/dialog/widgets/dialog_host.cpp
    core/notification/snack_bar_host.h core/notification/snack_bar_host.cpp)
