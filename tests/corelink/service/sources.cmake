# The core service over the real stand-in core: its own status refinement, log listeners and call wrappers.
list(APPEND CORELINK_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/scripted_core_interface.h
    ${CMAKE_CURRENT_LIST_DIR}/core_service_fixture.h
    ${CMAKE_CURRENT_LIST_DIR}/core_service_test.cpp)
list(APPEND CORELINK_TEST_LIBRARIES app_logic korvane_proto platform)
list(APPEND CORELINK_TEST_DEPENDS korvane-core)
