# The stand-in core: its process, services and C entry points, exercised through real processes and gRPC.
list(APPEND CORELINK_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/standin_launcher.h
    ${CMAKE_CURRENT_LIST_DIR}/standin_launcher.cpp
    ${CMAKE_CURRENT_LIST_DIR}/standin_client.h
    ${CMAKE_CURRENT_LIST_DIR}/standin_fixture.h
    ${CMAKE_CURRENT_LIST_DIR}/standin_companion_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/standin_connection_flood_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/connection_gate_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/standin_core_service_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/standin_selection_cache_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/standin_core_tools_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/standin_fetch_redirect_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/standin_background_service_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/standin_library_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/share_links_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/standin_exit_info_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/standin_demo_profile_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/standin_free_profiles_sample_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/standin_keep_top_test.cpp)
list(APPEND CORELINK_TEST_LIBRARIES korvane_proto korvane_standin Qt6::Network ${CMAKE_DL_LIBS})
list(APPEND CORELINK_TEST_DEPENDS korvane-core korvane-core-library)
