# The proxy dialog's forms and the local-network screens.
set(_dialogs ${CMAKE_CURRENT_LIST_DIR}/../../../core/router/dialog/widgets)
target_sources(app_ui PRIVATE
    ${_dialogs}/proxy_fields.h ${_dialogs}/proxy_fields.cpp
    ${_dialogs}/lan_sharing_qr_dialog.h ${_dialogs}/lan_sharing_qr_dialog.cpp
    ${_dialogs}/proxy_dialog.h ${_dialogs}/proxy_dialog.cpp)
target_sources(app_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/../../profile/add/phone_import_panel.h
    ${CMAKE_CURRENT_LIST_DIR}/../../profile/add/phone_import_panel.cpp)
target_sources(app_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/../../log/widget/download_to_phone_dialog.h
    ${CMAKE_CURRENT_LIST_DIR}/../../log/widget/download_to_phone_dialog.cpp)
target_sources(app_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/../../profile/add/free_btns_layout.h
    ${CMAKE_CURRENT_LIST_DIR}/../../profile/add/free_btns_layout.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../../profile/add/free_btns.h ${CMAKE_CURRENT_LIST_DIR}/../../profile/add/free_btns.cpp)
