list(APPEND FOUNDATION_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/error_presenter_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/async_mutation_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mutation_test.cpp)
