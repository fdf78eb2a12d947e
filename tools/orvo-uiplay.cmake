# orvo-uiplay: plays a list of files through the UI thread's playback facade.
add_executable(orvo-uiplay ${CMAKE_CURRENT_LIST_DIR}/orvo_uiplay.cpp)
target_link_libraries(orvo-uiplay PRIVATE orvo_ui_player)
