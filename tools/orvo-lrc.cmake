# orvo-lrc: loads an LRC file as the lyrics windows do and prints its lines.
add_executable(orvo-lrc ${CMAKE_CURRENT_LIST_DIR}/orvo_lrc.cpp)
target_link_libraries(orvo-lrc PRIVATE orvo_lyrics orvo_base)
