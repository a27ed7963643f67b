# The main window for logic: its facility, geometry rules and notifier.
target_sources(app_logic PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/window_manager.h ${CMAKE_CURRENT_LIST_DIR}/window_manager.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_geometry.h ${CMAKE_CURRENT_LIST_DIR}/window_geometry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_notifier.h ${CMAKE_CURRENT_LIST_DIR}/window_notifier.cpp
    ${CMAKE_CURRENT_LIST_DIR}/desktop_channels.h ${CMAKE_CURRENT_LIST_DIR}/desktop_channels.cpp)
