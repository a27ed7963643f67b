# The window's wrapper and the closing question.
target_sources(app_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/window_wrapper.h ${CMAKE_CURRENT_LIST_DIR}/window_wrapper.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_closing_dialog.h ${CMAKE_CURRENT_LIST_DIR}/window_closing_dialog.cpp)
