# The options dialog: open to the first paint, and each page's first show.
if(ORVO_UI)
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  add_executable(bench_options_dialog ${CMAKE_CURRENT_LIST_DIR}/options_dialog.cpp)
  target_link_libraries(bench_options_dialog PRIVATE orvo_ui_options orvo_platform_widgets orvo_online_services
    benchmark::benchmark Qt6::Widgets)
  add_dependencies(bench bench_options_dialog)
endif()
