# The profile details page and the configuration editor's widgets.
target_sources(app_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/details/json_row_layout.h ${CMAKE_CURRENT_LIST_DIR}/details/json_row_layout.cpp
    ${CMAKE_CURRENT_LIST_DIR}/details/json_row_delegate.h ${CMAKE_CURRENT_LIST_DIR}/details/json_row_delegate.cpp
    ${CMAKE_CURRENT_LIST_DIR}/details/json_editor.h ${CMAKE_CURRENT_LIST_DIR}/details/json_editor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/details/profile_details_page.h
    ${CMAKE_CURRENT_LIST_DIR}/details/profile_details_page.cpp)
