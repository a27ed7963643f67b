# The profile screens: the profiles page and its tiles, the add-profile sheet and the profile dialogs.
target_sources(app_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/widget/profile_look.h ${CMAKE_CURRENT_LIST_DIR}/widget/profile_look.cpp
    ${CMAKE_CURRENT_LIST_DIR}/overview/profile_tile_layout.h ${CMAKE_CURRENT_LIST_DIR}/overview/profile_tile_layout.cpp
    ${CMAKE_CURRENT_LIST_DIR}/overview/profiles_model.h ${CMAKE_CURRENT_LIST_DIR}/overview/profiles_model.cpp
    ${CMAKE_CURRENT_LIST_DIR}/overview/profile_tile.h ${CMAKE_CURRENT_LIST_DIR}/overview/profile_tile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/overview/profiles_page.h ${CMAKE_CURRENT_LIST_DIR}/overview/profiles_page.cpp)
target_sources(app_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/add/add_profile_rules.h ${CMAKE_CURRENT_LIST_DIR}/add/add_profile_rules.cpp
    ${CMAKE_CURRENT_LIST_DIR}/add/fix_button.h ${CMAKE_CURRENT_LIST_DIR}/add/fix_button.cpp
    ${CMAKE_CURRENT_LIST_DIR}/add/add_profile_manual.h ${CMAKE_CURRENT_LIST_DIR}/add/add_profile_manual.cpp
    ${CMAKE_CURRENT_LIST_DIR}/add/add_profile_modal.h ${CMAKE_CURRENT_LIST_DIR}/add/add_profile_modal.cpp)
target_sources(app_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/widget/paint_box.h
    ${CMAKE_CURRENT_LIST_DIR}/widget/remove_inactive_profiles_dialog.h
    ${CMAKE_CURRENT_LIST_DIR}/widget/remove_inactive_profiles_dialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/widget/download_failure_look.h ${CMAKE_CURRENT_LIST_DIR}/widget/download_failure_look.cpp
    ${CMAKE_CURRENT_LIST_DIR}/widget/download_failure_dialog.h ${CMAKE_CURRENT_LIST_DIR}/widget/download_failure_dialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../common/widget/qr_code_dialog.h ${CMAKE_CURRENT_LIST_DIR}/../common/widget/qr_code_dialog.cpp)
