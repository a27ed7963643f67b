# The profile repository, its seams and the profile update notifiers.
target_sources(app_logic PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/data/profile_core.h ${CMAKE_CURRENT_LIST_DIR}/data/profile_core.cpp
    ${CMAKE_CURRENT_LIST_DIR}/data/profile_files.h ${CMAKE_CURRENT_LIST_DIR}/data/profile_files.cpp
    ${CMAKE_CURRENT_LIST_DIR}/data/profile_repository.h ${CMAKE_CURRENT_LIST_DIR}/data/profile_repository.cpp
    ${CMAKE_CURRENT_LIST_DIR}/notifier/periodic_task_scheduler.h
    ${CMAKE_CURRENT_LIST_DIR}/notifier/periodic_task_scheduler.cpp
    ${CMAKE_CURRENT_LIST_DIR}/notifier/profile_failure_presenter.h
    ${CMAKE_CURRENT_LIST_DIR}/notifier/profile_failure_presenter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/notifier/profile_notifier.h ${CMAKE_CURRENT_LIST_DIR}/notifier/profile_notifier.cpp
    ${CMAKE_CURRENT_LIST_DIR}/notifier/profiles_update_notifier.h
    ${CMAKE_CURRENT_LIST_DIR}/notifier/profiles_update_notifier.cpp)
