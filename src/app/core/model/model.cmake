target_sources(app_logic PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/failure.h ${CMAKE_CURRENT_LIST_DIR}/failure.cpp
    ${CMAKE_CURRENT_LIST_DIR}/http_request_error.h ${CMAKE_CURRENT_LIST_DIR}/http_request_error.cpp
    ${CMAKE_CURRENT_LIST_DIR}/grpc_call_error.h ${CMAKE_CURRENT_LIST_DIR}/grpc_call_error.cpp
    ${CMAKE_CURRENT_LIST_DIR}/error_text.h ${CMAKE_CURRENT_LIST_DIR}/error_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/error_presenter.h ${CMAKE_CURRENT_LIST_DIR}/error_presenter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/async_mutation.h ${CMAKE_CURRENT_LIST_DIR}/async_mutation.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mutation.h ${CMAKE_CURRENT_LIST_DIR}/mutation.cpp)
