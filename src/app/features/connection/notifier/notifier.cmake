# The connection's state holder.
target_sources(app_logic PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/connection_notifier.h ${CMAKE_CURRENT_LIST_DIR}/connection_notifier.cpp
    ${CMAKE_CURRENT_LIST_DIR}/connection_failure_alert.h ${CMAKE_CURRENT_LIST_DIR}/connection_failure_alert.cpp)
