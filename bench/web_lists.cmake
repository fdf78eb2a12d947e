# Turning 20 recommended lists of 200 songs into library lists (the work the
# music client's thread does before handing them to the play-list window).
add_executable(bench_web_lists ${CMAKE_CURRENT_LIST_DIR}/web_lists.cpp)
target_link_libraries(bench_web_lists PRIVATE orvo_online_lists benchmark::benchmark)
add_dependencies(bench bench_web_lists)
