# One visualisation frame of the default theme's view (levels, bars, keyed
# copy, window update).
if(ORVO_UI)
  add_executable(bench_visual_frame ${CMAKE_CURRENT_LIST_DIR}/visual_frame.cpp)
  target_link_libraries(bench_visual_frame PRIVATE orvo_ui_visual orvo_ui_player orvo_skin orvo_platform_widgets
    orvo_platform_shell Qt6::Widgets benchmark::benchmark)
  target_compile_definitions(bench_visual_frame PRIVATE ORVO_PROGRAM_DIR="${CMAKE_BINARY_DIR}/app"
    ORVO_DEFAULT_THEME="${ORVO_DEFAULT_THEME}")
  add_dependencies(bench bench_visual_frame)
  add_dependencies(bench_visual_frame orvo_default_theme)
endif()
