# Where `cmake --install` puts the programs. orvo finds its theme, bitmaps,
# icon and codec module in the folder of its executable, so the programs and
# their data share one folder (lib/orvo) and bin/ holds relative links to
# them: a program resolves the link and finds its folder as in the build tree.
include(GNUInstallDirs)
set(ORVO_INSTALL_PROGRAM_DIR lib/orvo CACHE STRING "Folder the program and its data are installed in")

# orvo_install_program(TARGET): the program into the program folder, and its
# link into bin/.
function(orvo_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${ORVO_INSTALL_PROGRAM_DIR})
  file(RELATIVE_PATH to_program /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${ORVO_INSTALL_PROGRAM_DIR}/${target})
  set(link ${CMAKE_BINARY_DIR}/install-links/${target})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install-links)
  file(CREATE_LINK ${to_program} ${link} SYMBOLIC)
  install(FILES ${link} DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# orvo_install_manifest(): last of the install rules. The list of what was
# installed goes into the program folder too, so that scripts/uninstall (and
# `make uninstall`) can take it all away again without the build tree.
function(orvo_install_manifest)
  install(CODE "
    set(manifest \"\${CMAKE_INSTALL_PREFIX}/${ORVO_INSTALL_PROGRAM_DIR}/install_manifest.txt\")
    set(lines \"\${manifest}\\n\")
    string(LENGTH \"\$ENV{DESTDIR}\" staged)
    foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
      string(SUBSTRING \"\${file}\" \${staged} -1 file)
      string(APPEND lines \"\${file}\\n\")
    endforeach()
    file(WRITE \"\$ENV{DESTDIR}\${manifest}\" \"\${lines}\")
  ")
endfunction()
