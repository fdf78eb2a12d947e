# orvo-update: the update check, download and install offer against a given
# install folder and update server (the question needs the message boxes).
if(TARGET orvo_platform_msgbox)
  add_executable(orvo-update ${CMAKE_CURRENT_LIST_DIR}/orvo_update.cpp)
  target_link_libraries(orvo-update PRIVATE orvo_online_update orvo_online_services orvo_platform_msgbox
    orvo_platform_shell orvo_base)
endif()
