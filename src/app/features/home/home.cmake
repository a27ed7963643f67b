# Home: the connect button, the status card and their models.
set(_dir ${CMAKE_CURRENT_LIST_DIR})
target_sources(app_logic PRIVATE
    ${_dir}/model/orvik_look.h ${_dir}/model/orvik_look.cpp
    ${_dir}/model/connect_button_geometry.h
    ${_dir}/model/status_card_content.h ${_dir}/model/status_card_content.cpp)
