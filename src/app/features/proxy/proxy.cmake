# Proxies.
target_sources(app_logic PRIVATE ${CMAKE_CURRENT_LIST_DIR}/model/speed_test_direction.h)
