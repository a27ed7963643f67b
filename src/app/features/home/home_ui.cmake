# Home's screens.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
target_sources(app_ui PRIVATE
    ${_dir}/widget/orvik_connection_button.h ${_dir}/widget/orvik_connection_button.cpp
    ${_dir}/widget/status_card.h ${_dir}/widget/status_card.cpp
    ${_dir}/widget/home_page.h ${_dir}/widget/home_page.cpp)
qt_add_resources(app_ui home_flags
    PREFIX /
    BASE ${PROJECT_SOURCE_DIR}
    FILES
        ${PROJECT_SOURCE_DIR}/assets/images/flags/placeholder.svg
        ${PROJECT_SOURCE_DIR}/assets/images/flags/de.svg
        ${PROJECT_SOURCE_DIR}/assets/images/flags/gb.svg
        ${PROJECT_SOURCE_DIR}/assets/images/flags/fr.svg
        ${PROJECT_SOURCE_DIR}/assets/images/flags/us.svg
        ${PROJECT_SOURCE_DIR}/assets/images/flags/ca.svg
        ${PROJECT_SOURCE_DIR}/assets/images/flags/nl.svg
        ${PROJECT_SOURCE_DIR}/assets/images/flags/tr.svg
        ${PROJECT_SOURCE_DIR}/assets/images/flags/ir-shir.svg
        ${PROJECT_SOURCE_DIR}/assets/images/flags/cn.svg
        ${PROJECT_SOURCE_DIR}/assets/images/flags/ru.svg
        ${PROJECT_SOURCE_DIR}/assets/images/flags/af.svg
        ${PROJECT_SOURCE_DIR}/assets/images/flags/id.svg
        ${PROJECT_SOURCE_DIR}/assets/images/flags/br.svg)
