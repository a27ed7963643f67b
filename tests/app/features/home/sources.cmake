list(APPEND HOME_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/home_model_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/home_page_test.cpp)
