# orvo-libwin: the play-list and library window over the real library and
# settings and (with --service) the music service, driven by a script of real
# input, printing what happens; its song list takes orvo-listview's commands.
if(ORVO_UI)
  find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
  add_executable(orvo-libwin ${CMAKE_CURRENT_LIST_DIR}/libwin/main.cpp)
  target_link_libraries(orvo-libwin PRIVATE orvo_tool_song_list orvo_ui_medialist orvo_app orvo_ui_commands orvo_ui_dialogs
    orvo_platform_dialog orvo_platform_msgbox orvo_online_lists
    orvo_online_services orvo_skin orvo_core orvo_base orvo_platform_widgets orvo_platform_window orvo_platform_gdi
    Qt6::Widgets Qt6::Test)
  add_dependencies(orvo-libwin orvo_default_theme)
endif()
