# The skin's drawing and region routines on window-sized work.
add_executable(bench_skin_drawing ${CMAKE_CURRENT_LIST_DIR}/skin_drawing.cpp)
target_link_libraries(bench_skin_drawing PRIVATE orvo_skin benchmark::benchmark)
add_dependencies(bench bench_skin_drawing)
