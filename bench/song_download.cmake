# A 64 MiB song from the fake song server with orvo-dl against curl in one
# run: `cmake --build <build> --target bench_song_download` prints the ratio.
add_custom_target(bench_song_download
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/song_download.py $<TARGET_FILE:orvo-dl> ${PROJECT_SOURCE_DIR}
  DEPENDS orvo-dl USES_TERMINAL)
add_dependencies(bench orvo-dl)
