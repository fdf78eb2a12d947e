# A skinned frame's full repaint and its position-tick repaint.
if(ORVO_UI)
  add_executable(bench_frame_paint ${CMAKE_CURRENT_LIST_DIR}/frame_paint.cpp)
  target_link_libraries(bench_frame_paint PRIVATE orvo_ui_frame orvo_skin orvo_test_support benchmark::benchmark)
  add_dependencies(bench bench_frame_paint)
endif()
