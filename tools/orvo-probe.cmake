# orvo-probe: what the engine reads from media files (format, rate, length, tags).
add_executable(orvo-probe ${CMAKE_CURRENT_LIST_DIR}/orvo_probe.cpp)
target_link_libraries(orvo-probe PRIVATE orvo_engine_files)
