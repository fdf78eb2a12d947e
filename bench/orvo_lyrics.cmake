# What the lyrics window costs while orvo plays (needs the windowed program,
# Xvfb and PulseAudio): build/bench/orvo-lyrics-bench after `make bench`.
if(ORVO_UI)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/bench/orvo-lyrics-bench CONTENT
    "#!/bin/sh\nexec python3 ${CMAKE_CURRENT_LIST_DIR}/orvo_lyrics.py $<TARGET_FILE:orvo> ${PROJECT_SOURCE_DIR} \"$@\"\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  add_dependencies(bench orvo orvo_default_theme)
endif()
