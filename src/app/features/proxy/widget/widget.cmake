# Proxy views shared with the home page.
target_sources(app_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ip_country_flag.h ${CMAKE_CURRENT_LIST_DIR}/ip_country_flag.cpp
    ${CMAKE_CURRENT_LIST_DIR}/active_proxy_delay_indicator.h ${CMAKE_CURRENT_LIST_DIR}/active_proxy_delay_indicator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/proxy_tile_delegate.h ${CMAKE_CURRENT_LIST_DIR}/proxy_tile_delegate.cpp
    ${CMAKE_CURRENT_LIST_DIR}/proxy_tile_animator.h ${CMAKE_CURRENT_LIST_DIR}/proxy_tile_animator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/proxy_grid_model.h ${CMAKE_CURRENT_LIST_DIR}/proxy_grid_model.cpp
    ${CMAKE_CURRENT_LIST_DIR}/proxy_grid_view.h ${CMAKE_CURRENT_LIST_DIR}/proxy_grid_view.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pinned_tags.h ${CMAKE_CURRENT_LIST_DIR}/pinned_tags.cpp
    ${CMAKE_CURRENT_LIST_DIR}/speed_test_dialog.h ${CMAKE_CURRENT_LIST_DIR}/speed_test_dialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/outbound_info_widget.h ${CMAKE_CURRENT_LIST_DIR}/outbound_info_widget.cpp)
target_sources(app_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/measurement_tile.h ${CMAKE_CURRENT_LIST_DIR}/measurement_tile.cpp)
