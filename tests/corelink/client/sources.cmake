# The client's side of the core link: identity, mutual-TLS channel, gRPC adaptor and the core launch, against the
find_package(OpenSSL 3 REQUIRED)
# real stand-in core.
list(APPEND CORELINK_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/fake_hello_server.h
    ${CMAKE_CURRENT_LIST_DIR}/client_fixture.h
    ${CMAKE_CURRENT_LIST_DIR}/grpc_client_identity_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mtls_channel_cred_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/grpc_call_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core_process_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/core_interface_desktop_test.cpp)
list(APPEND CORELINK_TEST_LIBRARIES app_logic korvane_proto OpenSSL::Crypto)
list(APPEND CORELINK_TEST_DEPENDS korvane-core korvane-core-library)
