# zyl_outfit_fonts(<target>)
#
# The typeface: the npm package (pinned in assets/host-window) ships WOFF2;
# the build turns the four faces into TrueType files in
# <build>/share/zyl-stream/Fonts, once for every layer that calls this,
# installed beside the application. Sets ZYL_OUTFIT_FONT_FOLDER in the
# caller to that folder, or to nothing without the package or the converter
# (the windows then use the system font).
function(zyl_outfit_fonts target)
  set(source ${PROJECT_SOURCE_DIR}/assets/host-window/node_modules/@fontsource/outfit/files)
  set(folder ${CMAKE_BINARY_DIR}/share/zyl-stream/Fonts)
  find_program(ZYL_WOFF2_DECOMPRESS woff2_decompress)
  if(NOT ZYL_WOFF2_DECOMPRESS OR NOT EXISTS ${source})
    message(WARNING "No woff2_decompress or no assets/host-window/node_modules (run scripts/install-deps.sh): "
                    "${target} will use the system font")
    set(ZYL_OUTFIT_FONT_FOLDER "" PARENT_SCOPE)
    return()
  endif()
  if(NOT TARGET zyl_outfit_fonts)
    set(files)
    foreach(face Regular:400 Medium:500 SemiBold:600 Bold:700)
      string(REPLACE ":" ";" face ${face})
      list(GET face 0 name)
      list(GET face 1 weight)
      set(ttf ${folder}/Outfit-${name}.ttf)
      add_custom_command(OUTPUT ${ttf}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        COMMAND ${CMAKE_COMMAND} -E copy ${source}/outfit-latin-${weight}-normal.woff2 ${folder}/Outfit-${name}.woff2
        COMMAND ${ZYL_WOFF2_DECOMPRESS} ${folder}/Outfit-${name}.woff2
        COMMAND ${CMAKE_COMMAND} -E rm ${folder}/Outfit-${name}.woff2
        DEPENDS ${source}/outfit-latin-${weight}-normal.woff2
        COMMENT "Converting the Outfit ${name} face" VERBATIM)
      list(APPEND files ${ttf})
    endforeach()
    add_custom_target(zyl_outfit_fonts ALL DEPENDS ${files})
    zyl_application_resources(zyl_outfit_fonts ${files})
    install(FILES ${files} DESTINATION share/zyl-stream/Fonts)
  endif()
  add_dependencies(${target} zyl_outfit_fonts)
  set(ZYL_OUTFIT_FONT_FOLDER ${folder} PARENT_SCOPE)
endfunction()
