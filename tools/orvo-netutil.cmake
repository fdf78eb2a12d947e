# orvo-netutil: encodings, digests, authentication answers, paths and the disk
# cache of the base library from the command line.
add_executable(orvo-netutil ${CMAKE_CURRENT_LIST_DIR}/orvo_netutil.cpp)
target_link_libraries(orvo-netutil PRIVATE orvo_base)
