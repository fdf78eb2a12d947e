# orvo-frame: a skinned frame of a theme on a real window, driven by a script
# of input events, printing what reaches the frame and rendering PNGs.
if(ORVO_UI)
  find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
  add_executable(orvo-frame ${CMAKE_CURRENT_LIST_DIR}/frame/main.cpp ${CMAKE_CURRENT_LIST_DIR}/frame/frame_script.cpp)
  target_link_libraries(orvo-frame PRIVATE orvo_ui_frame orvo_skin orvo_platform_widgets orvo_platform_window
    orvo_platform_gdi Qt6::Widgets Qt6::Test)
endif()
