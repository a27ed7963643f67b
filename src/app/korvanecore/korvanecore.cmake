# Core link: the wire contract's JSON forms and message factories (stubs come from korvane_proto), and the core
# interface: client identity, mutual-TLS channel, the gRPC adaptor, the core launch and the VPN path through the host.
find_package(OpenSSL 3 REQUIRED)
target_sources(app_logic PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/route_rule_factory.h ${CMAKE_CURRENT_LIST_DIR}/route_rule_factory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/route_rule_json.h ${CMAKE_CURRENT_LIST_DIR}/route_rule_json.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shared_outbound_group.h ${CMAKE_CURRENT_LIST_DIR}/shared_outbound_group.cpp)
include(${CMAKE_CURRENT_LIST_DIR}/korvane_core_service.cmake)
set(_core_interface_dir ${CMAKE_CURRENT_LIST_DIR}/core_interface)
target_sources(app_logic PRIVATE
    ${_core_interface_dir}/core_call_limits.h
    ${_core_interface_dir}/core_client.h ${_core_interface_dir}/core_client.cpp
    ${_core_interface_dir}/core_interface.h ${_core_interface_dir}/core_interface.cpp
    ${_core_interface_dir}/core_interface_desktop.h ${_core_interface_dir}/core_interface_desktop.cpp
    ${_core_interface_dir}/core_interface_macos.h ${_core_interface_dir}/core_interface_macos.cpp
    ${_core_interface_dir}/core_interface_wrapper.h ${_core_interface_dir}/core_interface_wrapper.cpp
    ${_core_interface_dir}/admin_bg_client.h ${_core_interface_dir}/admin_bg_client.cpp
    ${_core_interface_dir}/vpn_config_snapshot.h ${_core_interface_dir}/vpn_config_snapshot.cpp
    ${_core_interface_dir}/core_launch_limits.h
    ${_core_interface_dir}/core_locations.h ${_core_interface_dir}/core_locations.cpp
    ${_core_interface_dir}/core_process.h ${_core_interface_dir}/core_process.cpp
    ${_core_interface_dir}/error_description.h ${_core_interface_dir}/error_description.cpp
    ${_core_interface_dir}/grpc_call.h ${_core_interface_dir}/grpc_call.cpp
    ${_core_interface_dir}/grpc_client_identity.h ${_core_interface_dir}/grpc_client_identity.cpp
    ${_core_interface_dir}/hello_client.h ${_core_interface_dir}/hello_client.cpp
    ${_core_interface_dir}/korvane_core_native_library.h ${_core_interface_dir}/korvane_core_native_library.cpp
    ${_core_interface_dir}/loopback_channel.h ${_core_interface_dir}/loopback_channel.cpp
    ${_core_interface_dir}/mtls_channel_cred.h ${_core_interface_dir}/mtls_channel_cred.cpp
    ${_core_interface_dir}/openssl_handles.h ${_core_interface_dir}/openssl_handles.cpp
    ${_core_interface_dir}/worker_task.h)
target_link_libraries(app_logic PUBLIC korvane_proto PRIVATE OpenSSL::Crypto ${CMAKE_DL_LIBS})
