# The processor while playing, orvo with and without its visualisation beside
# Audacious with its window, on one Xvfb and sound server (installs Audacious
# with apt when missing): build/bench/orvo-gui-play-bench [SECONDS [RUNS]];
# `make bench` runs it.
if(ORVO_UI)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/bench/orvo-gui-play-bench CONTENT
    "#!/bin/sh\nexec python3 ${CMAKE_CURRENT_LIST_DIR}/orvo_gui_play.py $<TARGET_FILE:orvo> ${PROJECT_SOURCE_DIR} \"$@\"\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  add_dependencies(bench orvo orvo_default_theme)
endif()
