# The tray and the status mark on the application's icon.
target_sources(app_logic PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/system_tray.h ${CMAKE_CURRENT_LIST_DIR}/system_tray.cpp
    ${CMAKE_CURRENT_LIST_DIR}/desktop_status_badge.h ${CMAKE_CURRENT_LIST_DIR}/desktop_status_badge.cpp
    ${CMAKE_CURRENT_LIST_DIR}/system_tray_notifier.h ${CMAKE_CURRENT_LIST_DIR}/system_tray_notifier.cpp)
