# The application's keyboard vocabulary.
target_sources(app_logic PRIVATE ${CMAKE_CURRENT_LIST_DIR}/keyboard_const.h)
