# The profile parser: download, headers, parsing, link expansion and the profile's override of the core options.
target_sources(app_logic PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/profile_override.h ${CMAKE_CURRENT_LIST_DIR}/profile_override.cpp
    ${CMAKE_CURRENT_LIST_DIR}/profile_parser.h ${CMAKE_CURRENT_LIST_DIR}/profile_parser.cpp
    ${CMAKE_CURRENT_LIST_DIR}/profile_download.cpp
    ${CMAKE_CURRENT_LIST_DIR}/profile_headers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/link_expansion.cpp
    ${CMAKE_CURRENT_LIST_DIR}/safe_base64.cpp ${CMAKE_CURRENT_LIST_DIR}/strict_text.h
    ${CMAKE_CURRENT_LIST_DIR}/profile_text_file.h ${CMAKE_CURRENT_LIST_DIR}/profile_text_file.cpp
    ${CMAKE_CURRENT_LIST_DIR}/outbound_count.h ${CMAKE_CURRENT_LIST_DIR}/outbound_count.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cancellable_delay.h ${CMAKE_CURRENT_LIST_DIR}/add_deadline.h
    ${CMAKE_CURRENT_LIST_DIR}/profile_parser_provider.h ${CMAKE_CURRENT_LIST_DIR}/profile_parser_provider.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../model/download_problem.h ${CMAKE_CURRENT_LIST_DIR}/../model/download_problem.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../model/profile_failure.h ${CMAKE_CURRENT_LIST_DIR}/../model/profile_failure.cpp)
