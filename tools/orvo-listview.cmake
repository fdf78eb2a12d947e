# orvo-listview: the song list view over the real library (and, with a
# device, the UI player), driven by a script, printing events and probes and
# rendering PNGs. Its song-list commands are a library orvo-libwin takes too.
if(ORVO_UI)
  find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
  orvo_library(orvo_tool_song_list ${CMAKE_CURRENT_LIST_DIR}/listview/song_list_commands.cpp)
  target_link_libraries(orvo_tool_song_list PUBLIC orvo_ui_songlist orvo_ui_commands orvo_skin orvo_core orvo_base
    orvo_platform_widgets orvo_platform_window orvo_platform_gdi orvo_platform_menu orvo_platform_file_manager
    Qt6::Widgets Qt6::Test)
  add_executable(orvo-listview ${CMAKE_CURRENT_LIST_DIR}/listview/main.cpp)
  target_link_libraries(orvo-listview PRIVATE orvo_tool_song_list orvo_ui_songlist orvo_ui_commands orvo_skin orvo_core orvo_base
    orvo_platform_widgets orvo_platform_window orvo_platform_gdi orvo_online_download orvo_online_services
    Qt6::Widgets Qt6::Test)
  add_dependencies(orvo-listview orvo_default_theme)
endif()
