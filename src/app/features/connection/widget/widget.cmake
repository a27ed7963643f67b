# The connection's application-wide wrapper.
target_sources(app_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/connection_wrapper.h ${CMAKE_CURRENT_LIST_DIR}/connection_wrapper.cpp)
