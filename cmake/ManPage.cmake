# Man pages carry the project's version and are installed gzipped, as man
# and Debian expect them.
function(tamarack_install_man_page Template)
  get_filename_component(page ${Template} NAME_WLE)
  string(REGEX MATCH "[0-9]$" section ${page})
  configure_file(${Template} ${CMAKE_CURRENT_BINARY_DIR}/${page} @ONLY)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND gzip -9 -n -f -k ${page}
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${page}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  add_custom_target(man_${page} ALL DEPENDS ${page}.gz)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
