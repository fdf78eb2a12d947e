# orvo-web: song searches, the list index and single lists of the online
# music service, as the play-list window asks for them.
add_executable(orvo-web ${CMAKE_CURRENT_LIST_DIR}/orvo_web.cpp)
target_link_libraries(orvo-web PRIVATE orvo_online_web orvo_online_services orvo_base)
