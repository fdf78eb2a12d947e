# The share of a processor the lyrics strip adds in mini mode (needs the
# windowed program, Xvfb and PulseAudio): build/bench/orvo-mini-lyrics-bench
# after `make bench`. Its line tick is in bench_lyrics_paint.
if(ORVO_UI)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/bench/orvo-mini-lyrics-bench CONTENT
    "#!/bin/sh\nexec /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/orvo_mini_lyrics.py $<TARGET_FILE:orvo> ${PROJECT_SOURCE_DIR} \"$@\"\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  add_dependencies(bench orvo orvo_default_theme)
endif()
