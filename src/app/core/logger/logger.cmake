target_sources(app_logic PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/log_level.h ${CMAKE_CURRENT_LIST_DIR}/log_level.cpp
    ${CMAKE_CURRENT_LIST_DIR}/log_category.h ${CMAKE_CURRENT_LIST_DIR}/log_category.cpp
    ${CMAKE_CURRENT_LIST_DIR}/log_record.h
    ${CMAKE_CURRENT_LIST_DIR}/log_root.h ${CMAKE_CURRENT_LIST_DIR}/log_root.cpp
    ${CMAKE_CURRENT_LIST_DIR}/logger.h ${CMAKE_CURRENT_LIST_DIR}/logger.cpp
    ${CMAKE_CURRENT_LIST_DIR}/log_format.h ${CMAKE_CURRENT_LIST_DIR}/log_format.cpp
    ${CMAKE_CURRENT_LIST_DIR}/log_ring.h ${CMAKE_CURRENT_LIST_DIR}/log_ring.cpp
    ${CMAKE_CURRENT_LIST_DIR}/log_file_sink.h ${CMAKE_CURRENT_LIST_DIR}/log_file_sink.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_crash_store.h ${CMAKE_CURRENT_LIST_DIR}/app_crash_store.cpp
    ${CMAKE_CURRENT_LIST_DIR}/logging.h ${CMAKE_CURRENT_LIST_DIR}/logging.cpp
    ${CMAKE_CURRENT_LIST_DIR}/resolved_in_order.h
    ${CMAKE_CURRENT_LIST_DIR}/log_path_resolver.h ${CMAKE_CURRENT_LIST_DIR}/log_path_resolver.cpp
    ${CMAKE_CURRENT_LIST_DIR}/log_path_resolver_provider.h ${CMAKE_CURRENT_LIST_DIR}/log_path_resolver_provider.cpp
    ${CMAKE_CURRENT_LIST_DIR}/log_ring_provider.h ${CMAKE_CURRENT_LIST_DIR}/log_ring_provider.cpp)
