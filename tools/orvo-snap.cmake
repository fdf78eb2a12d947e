# orvo-snap: snapping frames on real windows, dragged through the move loop.
if(ORVO_UI)
  find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
  add_executable(orvo-snap ${CMAKE_CURRENT_LIST_DIR}/snap/main.cpp)
  target_link_libraries(orvo-snap PRIVATE orvo_ui_snap orvo_ui_frame orvo_core orvo_platform_widgets
    orvo_platform_window Qt6::Widgets Qt6::Test)
endif()
