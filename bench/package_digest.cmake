# The digest of a 64 MiB update package (target under 0.3 s).
add_executable(bench_package_digest ${CMAKE_CURRENT_LIST_DIR}/package_digest.cpp)
target_link_libraries(bench_package_digest PRIVATE orvo_platform_digest benchmark::benchmark)
add_dependencies(bench bench_package_digest)
