target_sources(app_logic PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/listenable_flag.h
    ${CMAKE_CURRENT_LIST_DIR}/ambient_motion.h ${CMAKE_CURRENT_LIST_DIR}/ambient_motion.cpp
    ${CMAKE_CURRENT_LIST_DIR}/frame_load.h ${CMAKE_CURRENT_LIST_DIR}/frame_load.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ambient_clock.h ${CMAKE_CURRENT_LIST_DIR}/ambient_clock.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ambient.h ${CMAKE_CURRENT_LIST_DIR}/ambient.cpp)
