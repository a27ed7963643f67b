# Chained-hop slots and modes.
target_sources(app_logic PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/model/chain_mode.h ${CMAKE_CURRENT_LIST_DIR}/model/chain_mode.cpp)
