set(_dir ${CMAKE_CURRENT_LIST_DIR})
target_sources(app_logic PRIVATE
    ${_dir}/key_value_store.h
    ${_dir}/memory_key_value_store.h ${_dir}/memory_key_value_store.cpp
    ${_dir}/json_file_key_value_store.h ${_dir}/json_file_key_value_store.cpp
    ${_dir}/shared_preferences_provider.h ${_dir}/shared_preferences_provider.cpp
    ${_dir}/stored_form.h
    ${_dir}/preferences_entry.h
    ${_dir}/preferences_notifier.h
    ${_dir}/preference_enums.h ${_dir}/preference_enums.cpp
    ${_dir}/preference_converters.h ${_dir}/preference_converters.cpp
    ${_dir}/preferences.h ${_dir}/preferences.cpp
    ${_dir}/preferences_migration_steps.h ${_dir}/preferences_migration_steps.cpp
    ${_dir}/preferences_migration.h ${_dir}/preferences_migration.cpp
    ${_dir}/preferences_notice.h ${_dir}/preferences_notice.cpp)
