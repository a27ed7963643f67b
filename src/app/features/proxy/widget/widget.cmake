# Proxy views shared with the home page.
target_sources(app_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ip_country_flag.h ${CMAKE_CURRENT_LIST_DIR}/ip_country_flag.cpp
    ${CMAKE_CURRENT_LIST_DIR}/active_proxy_delay_indicator.h ${CMAKE_CURRENT_LIST_DIR}/active_proxy_delay_indicator.cpp)
