# Launch at login.
target_sources(app_logic PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/launch_at_startup.h ${CMAKE_CURRENT_LIST_DIR}/launch_at_startup.cpp
    ${CMAKE_CURRENT_LIST_DIR}/auto_start_notifier.h ${CMAKE_CURRENT_LIST_DIR}/auto_start_notifier.cpp)
