# The lyrics views' drawing: the full view's paint and the strip's tick.
if(ORVO_UI)
  add_executable(bench_lyrics_paint ${CMAKE_CURRENT_LIST_DIR}/lyrics_paint.cpp)
  target_link_libraries(bench_lyrics_paint PRIVATE orvo_ui_lyrics orvo_test_support benchmark::benchmark)
  add_dependencies(bench bench_lyrics_paint)
endif()
