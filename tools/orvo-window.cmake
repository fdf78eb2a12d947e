# orvo-window: one of the program's windows in a world of its own (settings
# in memory, a theme, a stand-in controller, a scripted player or the real
# one), driven by script, printing what happens and rendering PNGs. One file
# per window kind under tools/window/.
if(ORVO_UI)
  find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
  add_executable(orvo-window
    ${CMAKE_CURRENT_LIST_DIR}/window/main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window/stand_in.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window/kind_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window/kind_menu.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window/kind_tray.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window/kind_eq.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window/kind_lyrics.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window/kind_sample_dialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window/kind_options.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window/dialog_commands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window/kind_mini.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window/kind_match.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window/match_watch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window/library_world.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window/kind_properties.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window/kind_search_edit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window/kind_open_url.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window/kind_lyrics_search.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window/kind_lyrics_assign.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window/kind_lrc_upload.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window/kind_mini_lyrics.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window/lyrics_kind_parts.cpp)
  target_link_libraries(orvo-window PRIVATE orvo_ui_dialogs orvo_ui_search orvo_ui_lyrics orvo_ui_main orvo_ui_eq orvo_ui_visual orvo_app orvo_ui_commands
    orvo_ui_options orvo_skin orvo_core orvo_base
    orvo_online_services orvo_platform_tray orvo_platform_dialog orvo_platform_menu orvo_platform_shell orvo_platform_widgets
    orvo_platform_window orvo_platform_gdi Qt6::Widgets Qt6::Test)
  add_dependencies(orvo-window orvo_default_theme)
  # The options dialog's file types name the orvo of this build.
  target_compile_definitions(orvo-window PRIVATE ORVO_BUILD_PROGRAM="${CMAKE_BINARY_DIR}/app/orvo")
endif()
