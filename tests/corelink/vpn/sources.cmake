# The core interface's start procedure and the VPN path through the host: the real stand-in core (companion and
# background-service modes) behind a scriptable fake host on the host's channels.
list(APPEND CORELINK_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/vpn_fixture.h
    ${CMAKE_CURRENT_LIST_DIR}/start_and_confirm_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/vpn_config_snapshot_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core_interface_macos_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core_interface_with_host_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../../support/fake_vpn_host.h
    ${CMAKE_CURRENT_LIST_DIR}/../../support/fake_vpn_host.cpp)
list(APPEND CORELINK_TEST_LIBRARIES app_logic korvane_proto platform host)
list(APPEND CORELINK_TEST_DEPENDS korvane-core quillmarsh)
