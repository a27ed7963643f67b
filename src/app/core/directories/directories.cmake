target_sources(app_logic PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/app_directories.h ${CMAKE_CURRENT_LIST_DIR}/app_directories.cpp)
