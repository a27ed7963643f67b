# The connection's use of the core service.
target_sources(app_logic PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/connection_repository.h)
