# A 100,000-entry play list: load, save, appending, and next/previous in every play order.
add_executable(bench_media_list ${CMAKE_CURRENT_LIST_DIR}/media_list.cpp)
target_link_libraries(bench_media_list PRIVATE orvo_core benchmark::benchmark)
add_dependencies(bench bench_media_list)
