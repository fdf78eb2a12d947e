# Loading a 1,000,000-byte LRC file (50,000 lines) into a line list.
add_executable(bench_lrc_load ${CMAKE_CURRENT_LIST_DIR}/lrc_load.cpp)
target_link_libraries(bench_lrc_load PRIVATE orvo_lyrics benchmark::benchmark)
add_dependencies(bench bench_lrc_load)
