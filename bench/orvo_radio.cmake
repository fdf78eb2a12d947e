# The processor while playing an internet radio sent at its bitrate: orvo's
# share and its read-ahead thread's, beside the same music from a file
# (needs the windowed program, Xvfb and PulseAudio):
# build/bench/orvo-radio-bench [SECONDS]; `make bench` runs it.
if(ORVO_UI)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/bench/orvo-radio-bench CONTENT
    "#!/bin/sh\nexec python3 ${CMAKE_CURRENT_LIST_DIR}/orvo_radio.py $<TARGET_FILE:orvo> ${PROJECT_SOURCE_DIR} \"$@\"\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  add_dependencies(bench orvo orvo_default_theme)
endif()
