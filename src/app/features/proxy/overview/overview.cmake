# The proxies page.
target_sources(app_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/floating_button.h ${CMAKE_CURRENT_LIST_DIR}/floating_button.cpp
    ${CMAKE_CURRENT_LIST_DIR}/proxies_overview_page.h ${CMAKE_CURRENT_LIST_DIR}/proxies_overview_page.cpp)
