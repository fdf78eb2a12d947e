# orvo-svc: plays a file through the player service and prints its notifications.
add_executable(orvo-svc ${CMAKE_CURRENT_LIST_DIR}/orvo_svc.cpp)
target_link_libraries(orvo-svc PRIVATE orvo_core)
