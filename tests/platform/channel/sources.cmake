list(APPEND PLATFORM_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/channel_test_support.h
    ${CMAKE_CURRENT_LIST_DIR}/channel_thread_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/encodable_value_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/event_channel_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/in_process_messenger_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/method_channel_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/standard_message_codec_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/standard_method_codec_test.cpp)
