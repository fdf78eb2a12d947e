# orvo-idle: an idle-task host on a real window timer, driven by a script.
add_executable(orvo-idle ${CMAKE_CURRENT_LIST_DIR}/orvo_idle.cpp)
target_link_libraries(orvo-idle PRIVATE orvo_core)
