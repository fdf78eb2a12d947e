# The song list view: showing a long list, painting a page, appending to the
# shown list.
if(ORVO_UI)
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  add_executable(bench_song_list ${CMAKE_CURRENT_LIST_DIR}/song_list.cpp)
  target_link_libraries(bench_song_list PRIVATE orvo_ui_songlist orvo_platform_widgets orvo_test_support
    benchmark::benchmark Qt6::Widgets)
  target_compile_definitions(bench_song_list PRIVATE ORVO_DEFAULT_THEME="${ORVO_DEFAULT_THEME}"
    ORVO_PROGRAM_DIR="${ORVO_PROGRAM_DIR}")
  add_dependencies(bench bench_song_list)
endif()
