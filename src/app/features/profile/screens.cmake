# The profile screens' state: the list, the add operations, the feature gates and the QR codes.
target_sources(app_logic PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/notifier/profiles_notifier.h ${CMAKE_CURRENT_LIST_DIR}/notifier/profiles_notifier.cpp
    ${CMAKE_CURRENT_LIST_DIR}/notifier/add_profile_notifier.h ${CMAKE_CURRENT_LIST_DIR}/notifier/add_profile_notifier.cpp
    ${CMAKE_CURRENT_LIST_DIR}/notifier/feature_gates.h ${CMAKE_CURRENT_LIST_DIR}/notifier/feature_gates.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../common/qr_code.h ${CMAKE_CURRENT_LIST_DIR}/../common/qr_code.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../common/share_file.h ${CMAKE_CURRENT_LIST_DIR}/../common/share_file.cpp)
pkg_check_modules(LIBQRENCODE REQUIRED IMPORTED_TARGET libqrencode)
pkg_check_modules(ZXING REQUIRED IMPORTED_TARGET zxing)
target_link_libraries(app_logic PRIVATE PkgConfig::LIBQRENCODE PkgConfig::ZXING)
