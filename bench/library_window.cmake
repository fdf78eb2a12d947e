# The play-list and library window: opening it over a large library, and
# taking over the lists of the day.
if(ORVO_UI)
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  add_executable(bench_library_window ${CMAKE_CURRENT_LIST_DIR}/library_window.cpp)
  target_link_libraries(bench_library_window PRIVATE orvo_ui_medialist orvo_platform_widgets orvo_test_support
    benchmark::benchmark Qt6::Widgets)
  target_compile_definitions(bench_library_window PRIVATE ORVO_DEFAULT_THEME="${ORVO_DEFAULT_THEME}")
  add_dependencies(bench bench_library_window)
endif()
