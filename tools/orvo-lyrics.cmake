# orvo-lyrics: the lyrics search query of a track, and the whole lyrics
# lookup a lyrics window runs, against the service table's lyrics search.
add_executable(orvo-lyrics ${CMAKE_CURRENT_LIST_DIR}/orvo_lyrics.cpp)
target_link_libraries(orvo-lyrics PRIVATE orvo_lyrics_finder orvo_lyrics orvo_online_http orvo_online_services
  orvo_core orvo_platform_window orvo_base)
