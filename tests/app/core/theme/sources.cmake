list(APPEND FOUNDATION_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/theme_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/locale_preferences_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/small_models_test.cpp)
