# The map of screens and the live language and theme switch: the whole App with its real pages on the stand-in core
# (the profile screens' suite, which starts the stand-in).
list(APPEND PROFILES_UI_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/screen_map_test.cpp
     ${CMAKE_CURRENT_LIST_DIR}/live_switch_test.cpp)
