# The song list's file-properties dialog: opening it to its first paint, and
# stepping with 下一首 across a list of MP3 files.
if(ORVO_UI)
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  add_executable(bench_properties_dialog ${CMAKE_CURRENT_LIST_DIR}/properties_dialog.cpp)
  target_link_libraries(bench_properties_dialog PRIVATE orvo_ui_dialogs orvo_platform_widgets orvo_test_support
    benchmark::benchmark Qt6::Widgets)
  add_dependencies(bench bench_properties_dialog)
endif()
