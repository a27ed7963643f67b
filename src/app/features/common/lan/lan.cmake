# The local-network servers: the small HTTP server, the address checks, the phone import and the file offer; and
# the list of free profiles, the other feature the add-profile sheet offers only behind its switch.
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
target_sources(app_logic PRIVATE
    ${_lan}/../../profile/model/free_profile.h ${_lan}/../../profile/model/free_profile.cpp
    ${_lan}/../../profile/notifier/free_profiles_notifier.h ${_lan}/../../profile/notifier/free_profiles_notifier.cpp)
