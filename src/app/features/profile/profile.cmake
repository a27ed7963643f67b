target_sources(app_logic PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/model/profile_type.h ${CMAKE_CURRENT_LIST_DIR}/model/profile_type.cpp
    ${CMAKE_CURRENT_LIST_DIR}/model/profile_entity.h ${CMAKE_CURRENT_LIST_DIR}/model/profile_entity.cpp
    ${CMAKE_CURRENT_LIST_DIR}/model/profile_list_change.h ${CMAKE_CURRENT_LIST_DIR}/model/profile_list_change.cpp
    ${CMAKE_CURRENT_LIST_DIR}/model/profile_sort_enum.h ${CMAKE_CURRENT_LIST_DIR}/model/profile_sort_enum.cpp
    ${CMAKE_CURRENT_LIST_DIR}/model/user_override.h ${CMAKE_CURRENT_LIST_DIR}/model/user_override.cpp
    ${CMAKE_CURRENT_LIST_DIR}/data/profile_data_mapper.h ${CMAKE_CURRENT_LIST_DIR}/data/profile_data_mapper.cpp
    ${CMAKE_CURRENT_LIST_DIR}/data/profile_data_source.h ${CMAKE_CURRENT_LIST_DIR}/data/profile_data_source.cpp
    ${CMAKE_CURRENT_LIST_DIR}/data/profile_path_resolver.h ${CMAKE_CURRENT_LIST_DIR}/data/profile_path_resolver.cpp
    ${CMAKE_CURRENT_LIST_DIR}/data/profile_data_providers.h ${CMAKE_CURRENT_LIST_DIR}/data/profile_data_providers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/notifier/active_profile_notifier.h
    ${CMAKE_CURRENT_LIST_DIR}/notifier/active_profile_notifier.cpp)
