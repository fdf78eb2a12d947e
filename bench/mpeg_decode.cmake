# The MPEG audio decoder against mpg123 on the same 5-minute file, timed in
# one run; prints both times and their ratio.
add_executable(bench_mpeg_decode ${CMAKE_CURRENT_LIST_DIR}/mpeg_decode.cpp)
target_link_libraries(bench_mpeg_decode PRIVATE orvo_engine)
add_dependencies(bench bench_mpeg_decode)
