# orvo-app: commands to the running orvo, and the settings number reader.
add_executable(orvo-app ${CMAKE_CURRENT_LIST_DIR}/orvo_app.cpp)
target_link_libraries(orvo-app PRIVATE orvo_core orvo_ui_commands orvo_base orvo_platform_instance)
