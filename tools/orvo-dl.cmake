# orvo-dl: song downloads through the download manager, reported line by line.
add_executable(orvo-dl ${CMAKE_CURRENT_LIST_DIR}/orvo_dl.cpp)
target_link_libraries(orvo-dl PRIVATE orvo_online_download orvo_online_services orvo_core)
