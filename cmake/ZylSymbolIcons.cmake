# zyl_symbol_icons(<target> <table> <folder> <destination>)
#
# The symbol images of a window layer: the icon package (pinned in
# assets/host-window) holds one SVG per icon; each `SymbolFile{"name",
# "icon"}` line of <table> (a source file) becomes <folder>/<name>.svg,
# built before <target> and installed in <destination>. A mapped icon the
# package lacks is left out (the windows then show no image, and the tests
# say which).
function(zyl_symbol_icons target table folder destination)
  set(source ${PROJECT_SOURCE_DIR}/assets/host-window/node_modules/lucide-static/icons)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
  file(STRINGS ${table} lines REGEX "SymbolFile{\"[^\"]+\", \"[^\"]+\"}")
  set(files)
  foreach(line IN LISTS lines)
    string(REGEX MATCH "SymbolFile{\"([^\"]+)\", \"([^\"]+)\"}" _ "${line}")
    set(icon ${source}/${CMAKE_MATCH_2}.svg)
    set(copy ${folder}/${CMAKE_MATCH_1}.svg)
    if(NOT EXISTS ${icon})
      message(WARNING "No icon ${CMAKE_MATCH_2}.svg for the symbol ${CMAKE_MATCH_1} (run scripts/install-deps.sh)")
      continue()
    endif()
    add_custom_command(OUTPUT ${copy}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
      COMMAND ${CMAKE_COMMAND} -E copy ${icon} ${copy}
      DEPENDS ${icon} VERBATIM)
    list(APPEND files ${copy})
  endforeach()
  add_custom_target(${target}_symbols ALL DEPENDS ${files})
  zyl_application_resources(${target}_symbols ${files})
  add_dependencies(${target} ${target}_symbols)
  install(FILES ${files} DESTINATION ${destination})
endfunction()
