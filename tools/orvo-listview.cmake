# orvo-listview: the song list view over the real library (and, with a
# device, the UI player), driven by a script, printing events and probes and
# rendering PNGs.
if(ORVO_UI)
  find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
  add_executable(orvo-listview ${CMAKE_CURRENT_LIST_DIR}/listview/main.cpp)
  target_link_libraries(orvo-listview PRIVATE orvo_ui_songlist orvo_app orvo_skin orvo_core orvo_base
    orvo_platform_widgets orvo_platform_window orvo_platform_gdi orvo_platform_menu orvo_platform_file_manager
    orvo_online_download orvo_online_services Qt6::Widgets Qt6::Test)
  add_dependencies(orvo-listview orvo_default_theme)
endif()
