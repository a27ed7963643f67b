find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)

target_sources(app_logic PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/throttler.h ${CMAKE_CURRENT_LIST_DIR}/throttler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/single_call.h ${CMAKE_CURRENT_LIST_DIR}/single_call.cpp
    ${CMAKE_CURRENT_LIST_DIR}/validators.h ${CMAKE_CURRENT_LIST_DIR}/validators.cpp
    ${CMAKE_CURRENT_LIST_DIR}/json_reading_async.h ${CMAKE_CURRENT_LIST_DIR}/json_reading_async.cpp
    ${CMAKE_CURRENT_LIST_DIR}/byte_formatter.h ${CMAKE_CURRENT_LIST_DIR}/byte_formatter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/date_time_formatter.h ${CMAKE_CURRENT_LIST_DIR}/date_time_formatter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ip_mask.h ${CMAKE_CURRENT_LIST_DIR}/ip_mask.cpp
    ${CMAKE_CURRENT_LIST_DIR}/proxy_secret.h ${CMAKE_CURRENT_LIST_DIR}/proxy_secret.cpp
    ${CMAKE_CURRENT_LIST_DIR}/process_cpu_time.h ${CMAKE_CURRENT_LIST_DIR}/process_cpu_time.cpp
    ${CMAKE_CURRENT_LIST_DIR}/duration_text.h ${CMAKE_CURRENT_LIST_DIR}/duration_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/followed_stream.h
    ${CMAKE_CURRENT_LIST_DIR}/hex_digit.h ${CMAKE_CURRENT_LIST_DIR}/text_cut.h
    ${CMAKE_CURRENT_LIST_DIR}/text_decoding.h ${CMAKE_CURRENT_LIST_DIR}/text_decoding.cpp
    ${CMAKE_CURRENT_LIST_DIR}/text_direction.h ${CMAKE_CURRENT_LIST_DIR}/text_direction.cpp
    ${CMAKE_CURRENT_LIST_DIR}/low_battery_watch.h ${CMAKE_CURRENT_LIST_DIR}/low_battery_watch.cpp)
target_link_libraries(app_logic PRIVATE PkgConfig::LIBZIP)
target_sources(app_logic PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/json_converters.h
    ${CMAKE_CURRENT_LIST_DIR}/clock_provider.h ${CMAKE_CURRENT_LIST_DIR}/clock_provider.cpp
    ${CMAKE_CURRENT_LIST_DIR}/owner_only.h
    ${CMAKE_CURRENT_LIST_DIR}/profile_limits.h ${CMAKE_CURRENT_LIST_DIR}/memory_release.h)
# Links: reading subscription links and handing links and files to the system.
target_sources(app_logic PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/link_parsers.h ${CMAKE_CURRENT_LIST_DIR}/link_parsers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/uri_utils.h ${CMAKE_CURRENT_LIST_DIR}/uri_utils.cpp
    ${CMAKE_CURRENT_LIST_DIR}/export_files.h ${CMAKE_CURRENT_LIST_DIR}/export_files.cpp)
