# orvo's main window on a real X server: start to mapped window and the share
# of a processor while playing (needs the windowed program, Xvfb and
# PulseAudio): build/bench/orvo-window-bench after `make bench`.
if(ORVO_UI)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/bench/orvo-window-bench CONTENT
    "#!/bin/sh\nexec python3 ${CMAKE_CURRENT_LIST_DIR}/orvo_window.py $<TARGET_FILE:orvo> ${PROJECT_SOURCE_DIR} \"$@\"\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  add_dependencies(bench orvo orvo_default_theme)
endif()
# The share of a processor the visualisation adds while playing:
# build/bench/orvo-visual-bench after `make bench`.
if(ORVO_UI)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/bench/orvo-visual-bench CONTENT
    "#!/bin/sh\nexec python3 ${CMAKE_CURRENT_LIST_DIR}/orvo_visual.py $<TARGET_FILE:orvo> ${PROJECT_SOURCE_DIR} \"$@\"\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()
