# The database's own screens: the wipe prompt and the start-up step that shows it.
target_sources(app_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/db_error_prompt.h ${CMAKE_CURRENT_LIST_DIR}/db_error_prompt.cpp
    ${CMAKE_CURRENT_LIST_DIR}/db_wipe_screen.h ${CMAKE_CURRENT_LIST_DIR}/db_wipe_screen.cpp
    ${CMAKE_CURRENT_LIST_DIR}/database_step.h ${CMAKE_CURRENT_LIST_DIR}/database_step.cpp)
