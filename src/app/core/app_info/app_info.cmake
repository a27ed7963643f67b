set(_dir ${CMAKE_CURRENT_LIST_DIR})
target_sources(app_logic PRIVATE
    ${_dir}/environment.h ${_dir}/environment.cpp
    ${_dir}/release.h ${_dir}/release.cpp
    ${_dir}/app_info_entity.h ${_dir}/app_info_entity.cpp
    ${_dir}/app_info_provider.h ${_dir}/app_info_provider.cpp)

# The build-time distribution channel ("general", "app-store", ...); empty means none.
set(QUILLMARSH_RELEASE_FLAVOUR "" CACHE STRING "Distribution channel compiled into the App library")
set(QUILLMARSH_BUILD_NUMBER "1" CACHE STRING "Build number compiled into the App library")
set_source_files_properties(${_dir}/release.cpp PROPERTIES
    COMPILE_DEFINITIONS "QUILLMARSH_RELEASE_FLAVOUR=\"${QUILLMARSH_RELEASE_FLAVOUR}\"")
set_source_files_properties(${_dir}/app_info_provider.cpp PROPERTIES
    COMPILE_DEFINITIONS "QUILLMARSH_APP_VERSION=\"${PROJECT_VERSION}\";QUILLMARSH_BUILD_NUMBER=\"${QUILLMARSH_BUILD_NUMBER}\"")
