# The profile screens: the profiles page and its tiles, the add-profile sheet and the profile dialogs.
target_sources(app_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/widget/profile_look.h ${CMAKE_CURRENT_LIST_DIR}/widget/profile_look.cpp
    ${CMAKE_CURRENT_LIST_DIR}/widget/busy_spinner.h ${CMAKE_CURRENT_LIST_DIR}/widget/busy_spinner.cpp
    ${CMAKE_CURRENT_LIST_DIR}/overview/profile_tile_layout.h ${CMAKE_CURRENT_LIST_DIR}/overview/profile_tile_layout.cpp
    ${CMAKE_CURRENT_LIST_DIR}/overview/profiles_model.h ${CMAKE_CURRENT_LIST_DIR}/overview/profiles_model.cpp
    ${CMAKE_CURRENT_LIST_DIR}/overview/profile_tile.h ${CMAKE_CURRENT_LIST_DIR}/overview/profile_tile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/overview/profiles_page.h ${CMAKE_CURRENT_LIST_DIR}/overview/profiles_page.cpp)
