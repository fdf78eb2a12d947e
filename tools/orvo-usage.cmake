# orvo-usage: the usage reporter run as the player runs it, on any folder.
add_executable(orvo-usage ${CMAKE_CURRENT_LIST_DIR}/orvo_usage.cpp)
target_link_libraries(orvo-usage PRIVATE orvo_online_usage)
