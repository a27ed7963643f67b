find_package(SQLite3 REQUIRED)
target_link_libraries(app_logic PUBLIC SQLite::SQLite3)
target_sources(app_logic PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/db.h ${CMAKE_CURRENT_LIST_DIR}/db.cpp
    ${CMAKE_CURRENT_LIST_DIR}/db_exceptions.h ${CMAKE_CURRENT_LIST_DIR}/db_exceptions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/db_date_time.h ${CMAKE_CURRENT_LIST_DIR}/db_date_time.cpp
    ${CMAKE_CURRENT_LIST_DIR}/db_deferred_log.h ${CMAKE_CURRENT_LIST_DIR}/db_deferred_log.cpp
    ${CMAKE_CURRENT_LIST_DIR}/db_steps.h ${CMAKE_CURRENT_LIST_DIR}/db_steps.cpp
    ${CMAKE_CURRENT_LIST_DIR}/db_value.h ${CMAKE_CURRENT_LIST_DIR}/db_value.cpp
    ${CMAKE_CURRENT_LIST_DIR}/db_worker.h ${CMAKE_CURRENT_LIST_DIR}/db_worker.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sql_connection.h ${CMAKE_CURRENT_LIST_DIR}/sql_connection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/profile_entries.h ${CMAKE_CURRENT_LIST_DIR}/profile_entries.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_proxy_entries.h ${CMAKE_CURRENT_LIST_DIR}/app_proxy_entries.cpp
    ${CMAKE_CURRENT_LIST_DIR}/db_files.h ${CMAKE_CURRENT_LIST_DIR}/db_files.cpp
    ${CMAKE_CURRENT_LIST_DIR}/db_salvage.h ${CMAKE_CURRENT_LIST_DIR}/db_salvage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/db_page_reader.h ${CMAKE_CURRENT_LIST_DIR}/db_page_reader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/db_restore.h ${CMAKE_CURRENT_LIST_DIR}/db_restore.cpp
    ${CMAKE_CURRENT_LIST_DIR}/db_wipe_journal.h ${CMAKE_CURRENT_LIST_DIR}/db_wipe_journal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lost_profiles.h ${CMAKE_CURRENT_LIST_DIR}/lost_profiles.cpp
    ${CMAKE_CURRENT_LIST_DIR}/open_database.h ${CMAKE_CURRENT_LIST_DIR}/open_database.cpp
    ${CMAKE_CURRENT_LIST_DIR}/converters/duration_converter.h
    ${CMAKE_CURRENT_LIST_DIR}/provider/db_providers.h ${CMAKE_CURRENT_LIST_DIR}/provider/db_providers.cpp)
