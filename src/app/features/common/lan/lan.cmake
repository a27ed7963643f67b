# The local-network servers: the small HTTP server, the address checks, the phone import and the file offer.
set(_lan ${CMAKE_CURRENT_LIST_DIR})
set(_phone ${CMAKE_CURRENT_LIST_DIR}/../../profile/data/phone_import)
target_sources(app_logic PRIVATE
    ${_lan}/lan_http_server.h ${_lan}/lan_http_server.cpp
    ${_lan}/local_network.h ${_lan}/local_network.cpp
    ${_phone}/phone_import_page.h ${_phone}/phone_import_page.cpp
    ${_phone}/phone_import_server.h ${_phone}/phone_import_server.cpp
    ${_phone}/phone_import_notifier.h ${_phone}/phone_import_notifier.cpp)
target_sources(app_logic PRIVATE
    ${_lan}/../../log/data/lan_file_server.h ${_lan}/../../log/data/lan_file_server.cpp)
