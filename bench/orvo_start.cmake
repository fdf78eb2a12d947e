# orvo's start, hand-off and exit timed as a user meets them (needs the
# windowed program): build/bench/orvo-start-bench after `make bench`.
if(ORVO_UI)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/bench/orvo-start-bench CONTENT
    "#!/bin/sh\nexec python3 ${CMAKE_CURRENT_LIST_DIR}/orvo_start.py $<TARGET_FILE:orvo> \"$@\"\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  add_dependencies(bench orvo)
endif()
