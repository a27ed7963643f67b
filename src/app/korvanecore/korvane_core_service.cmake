# The core service: the one way into the proxy core, its restart signal and the cancellable URL fetch.
target_sources(app_logic PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/core_restart_signal.h ${CMAKE_CURRENT_LIST_DIR}/core_restart_signal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/grpc_errors.h ${CMAKE_CURRENT_LIST_DIR}/grpc_errors.cpp
    ${CMAKE_CURRENT_LIST_DIR}/host_messenger_provider.h ${CMAKE_CURRENT_LIST_DIR}/host_messenger_provider.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mapped_stream.h
    ${CMAKE_CURRENT_LIST_DIR}/korvane_core_service.h ${CMAKE_CURRENT_LIST_DIR}/korvane_core_service.cpp
    ${CMAKE_CURRENT_LIST_DIR}/message_equality.h
    ${CMAKE_CURRENT_LIST_DIR}/korvane_core_service_provider.h
    ${CMAKE_CURRENT_LIST_DIR}/korvane_core_service_provider.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pending_fetch_url.h ${CMAKE_CURRENT_LIST_DIR}/pending_fetch_url.cpp)
