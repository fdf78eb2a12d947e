# The lyrics strip's line tick, and the share of a processor the strip adds
# in mini mode: build/bench/orvo-mini-lyrics-bench after `make bench`.
if(ORVO_UI)
  add_executable(bench_mini_lyrics_tick ${CMAKE_CURRENT_LIST_DIR}/mini_lyrics_tick.cpp)
  target_link_libraries(bench_mini_lyrics_tick PRIVATE orvo_ui_lyrics orvo_test_support benchmark::benchmark)
  add_dependencies(bench bench_mini_lyrics_tick)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/bench/orvo-mini-lyrics-bench CONTENT
    "#!/bin/sh\nexec /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/orvo_mini_lyrics.py $<TARGET_FILE:orvo> ${PROJECT_SOURCE_DIR} \"$@\"\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()
