# A 10-minute CD image track decoded by orvo-decode (target 200 times real
# time): `cmake --build <build> --target bench_cd_decode` prints the figure.
add_custom_target(bench_cd_decode
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/cd_decode.py $<TARGET_FILE:orvo-decode>
  DEPENDS orvo-decode USES_TERMINAL)
add_dependencies(bench orvo-decode)
