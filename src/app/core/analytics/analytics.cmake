set(QUILLMARSH_ERROR_REPORT_ENDPOINT "" CACHE STRING "Endpoint of the crash-report service (empty: reports go nowhere)")
target_sources(app_logic PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/error_report_client.h
    ${CMAKE_CURRENT_LIST_DIR}/silent_error_report_client.h ${CMAKE_CURRENT_LIST_DIR}/silent_error_report_client.cpp
    ${CMAKE_CURRENT_LIST_DIR}/error_report_log_integration.h
    ${CMAKE_CURRENT_LIST_DIR}/error_report_mapping.h ${CMAKE_CURRENT_LIST_DIR}/error_report_mapping.cpp
    ${CMAKE_CURRENT_LIST_DIR}/error_report_sink.h ${CMAKE_CURRENT_LIST_DIR}/error_report_sink.cpp
    ${CMAKE_CURRENT_LIST_DIR}/analytics_controller.h ${CMAKE_CURRENT_LIST_DIR}/analytics_controller.cpp)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/analytics_controller.cpp PROPERTIES
    COMPILE_DEFINITIONS "QUILLMARSH_ERROR_REPORT_ENDPOINT=\"${QUILLMARSH_ERROR_REPORT_ENDPOINT}\"")
