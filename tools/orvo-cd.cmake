# orvo-cd: what the CD reader finds: drives and the table of contents.
add_executable(orvo-cd ${CMAKE_CURRENT_LIST_DIR}/orvo_cd.cpp)
target_link_libraries(orvo-cd PRIVATE orvo_platform_cd)
