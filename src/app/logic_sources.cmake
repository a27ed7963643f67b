# Logic sources of App, one block per folder.
target_sources(app_logic PRIVATE
    core/theme/platform_brightness.h core/theme/platform_brightness.cpp)
include(${CMAKE_CURRENT_LIST_DIR}/core/localization/localization.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/korvanecore/korvanecore.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/core/app_info/app_info.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/core/directories/directories.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/core/preferences/preferences.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/core/logger/logger.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/core/model/model.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/core/utils/utils.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/core/http_client/http_client.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/core/analytics/analytics.cmake OPTIONAL)
