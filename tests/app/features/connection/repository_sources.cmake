# The connection repository against a fake core and fake dialogs; the dialogs it opens, over an offscreen window.
list(APPEND CONNECTION_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/connection_repository_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dialog_views_test.cpp)
