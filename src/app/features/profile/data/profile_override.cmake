# The profile's override of the core options.
target_sources(app_logic PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/profile_override.h ${CMAKE_CURRENT_LIST_DIR}/profile_override.cpp)
