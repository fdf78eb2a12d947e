# orvo-mainwin: the main play-control window over the real player, driven by a
# script, printing its state and rendering PNGs.
if(ORVO_UI)
  find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
  add_executable(orvo-mainwin ${CMAKE_CURRENT_LIST_DIR}/mainwin/main.cpp)
  target_link_libraries(orvo-mainwin PRIVATE orvo_ui_main orvo_ui_snap orvo_ui_commands orvo_skin orvo_core orvo_base
    orvo_platform_widgets orvo_platform_window orvo_platform_gdi Qt6::Widgets Qt6::Test)
  add_dependencies(orvo-mainwin orvo_default_theme)
endif()
