# The connection's use of the core service.
target_sources(app_logic PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/connection_core.h ${CMAKE_CURRENT_LIST_DIR}/connection_core.cpp
    ${CMAKE_CURRENT_LIST_DIR}/connection_repository.h ${CMAKE_CURRENT_LIST_DIR}/connection_repository.cpp)
