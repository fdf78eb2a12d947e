# orvo-fetch: HTTP exchanges through the base library's client, reported line by line.
add_executable(orvo-fetch ${CMAKE_CURRENT_LIST_DIR}/orvo_fetch.cpp)
target_link_libraries(orvo-fetch PRIVATE orvo_base)
