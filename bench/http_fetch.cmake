# A 256 MB download from a local server with orvo-fetch against curl in one
# run: `cmake --build <build> --target bench_http_fetch` prints the ratios.
add_custom_target(bench_http_fetch
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/http_fetch.py $<TARGET_FILE:orvo-fetch>
  DEPENDS orvo-fetch USES_TERMINAL)
add_dependencies(bench orvo-fetch)
