# orvo-lists: prints, extends and walks a list file through the media list.
add_executable(orvo-lists ${CMAKE_CURRENT_LIST_DIR}/orvo_lists.cpp)
target_link_libraries(orvo-lists PRIVATE orvo_core)
