# A 256 MB download over TLS from openssl s_server with orvo-fetch --async
# against curl in one run: `cmake --build <build> --target bench_tls_fetch`.
add_custom_target(bench_tls_fetch
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/tls_fetch.py $<TARGET_FILE:orvo-fetch>
  DEPENDS orvo-fetch USES_TERMINAL)
