# orvo-play: plays a file through the engine with a script of commands.
add_executable(orvo-play ${CMAKE_CURRENT_LIST_DIR}/orvo_play.cpp)
target_link_libraries(orvo-play PRIVATE orvo_engine)
