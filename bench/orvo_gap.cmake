# Track changes heard whole (marker heads and tails, silence and overlap),
# recorded from the sound server's null sink on both outputs (needs
# PulseAudio, ALSA's PulseAudio plug-in and lame):
# build/bench/orvo-gap-bench; `make bench` runs it.
if(ORVO_UI)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/bench/orvo-gap-bench CONTENT
    "#!/bin/sh\nexec python3 ${CMAKE_CURRENT_LIST_DIR}/orvo_gap.py $<TARGET_FILE:orvo-uiplay> ${PROJECT_SOURCE_DIR} \"$@\"\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  add_dependencies(bench orvo-uiplay)
endif()
