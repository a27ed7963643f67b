list(APPEND FOUNDATION_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/throttler_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/validators_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/json_reading_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/formatters_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/small_utils_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/text_decoding_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/low_battery_watch_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/export_copies_test.cpp)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/text_decoding_test.cpp PROPERTIES
    COMPILE_DEFINITIONS UTILS_FIXTURES_DIR="${CMAKE_CURRENT_LIST_DIR}/fixtures")
