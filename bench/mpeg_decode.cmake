# The MPEG audio decoding against mpg123: decode-only, whole process,
# start-up and peak memory, each in pairs run in one call; prints medians and
# ratios. `make bench` runs it pinned to one core.
add_executable(bench_mpeg_decode ${CMAKE_CURRENT_LIST_DIR}/mpeg_decode.cpp)
target_link_libraries(bench_mpeg_decode PRIVATE orvo_engine_files)
target_compile_definitions(bench_mpeg_decode PRIVATE ORVO_DECODE_PATH="$<TARGET_FILE:orvo-decode>")
add_dependencies(bench bench_mpeg_decode orvo-decode)
