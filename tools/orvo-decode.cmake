# orvo-decode: decodes a file through the engine to raw PCM, optionally with the equalizer.
add_executable(orvo-decode ${CMAKE_CURRENT_LIST_DIR}/orvo_decode.cpp)
target_link_libraries(orvo-decode PRIVATE orvo_engine_files)
