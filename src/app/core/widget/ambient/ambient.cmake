target_sources(app_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ambient_loop.h ${CMAKE_CURRENT_LIST_DIR}/ambient_loop.cpp
    ${CMAKE_CURRENT_LIST_DIR}/skeleton.h ${CMAKE_CURRENT_LIST_DIR}/skeleton.cpp)
