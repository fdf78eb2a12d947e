# orvo-skin-render: a theme's areas rendered into a PNG.
add_executable(orvo-skin-render ${CMAKE_CURRENT_LIST_DIR}/skin-render/main.cpp)
target_link_libraries(orvo-skin-render PRIVATE orvo_skin orvo_platform_gdi)
