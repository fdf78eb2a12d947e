# orvo-assoc: takes over, gives back and checks the media file types as the
# options dialog does. Without --program it associates the orvo of this build.
add_executable(orvo-assoc ${CMAKE_CURRENT_LIST_DIR}/orvo_assoc.cpp)
target_link_libraries(orvo-assoc PRIVATE orvo_platform_shell)
target_compile_definitions(orvo-assoc PRIVATE ORVO_BUILD_PROGRAM="${CMAKE_BINARY_DIR}/app/orvo")
