# The WebRTC native library is one static archive built as executable code:
# it cannot go into a shared object. libzyl_webrtc.so therefore leaves its
# WebRTC symbols undefined, and every executable that loads it links the
# archive and exports exactly those symbols.
find_package(tg_owt REQUIRED)

set(ZYL_WEBRTC_SYMBOLS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ZylWebrtcSymbols.cmake)

# The compile settings of code that includes WebRTC headers: the archive's
# definitions, and DCHECK_ALWAYS_ON wherever NDEBUG is set, because the
# archive's classes have their checked layout.
function(zyl_use_webrtc_headers target)
  target_include_directories(${target} SYSTEM PRIVATE
    $<TARGET_PROPERTY:tg_owt::tg_owt,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:tg_owt::libyuv,INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(${target} PRIVATE
    $<TARGET_PROPERTY:tg_owt::libwebrtcbuild,INTERFACE_COMPILE_DEFINITIONS>
    $<$<NOT:$<CONFIG:Debug>>:DCHECK_ALWAYS_ON>)
endfunction()

# The WebRTC symbols libzyl_webrtc leaves undefined, listed once per build
# configuration for every executable that links the archive.
function(zyl_webrtc_symbol_list)
  if(TARGET zyl_webrtc_symbols)
    return()
  endif()
  get_target_property(archive tg_owt::tg_owt IMPORTED_LOCATION_NONE)
  if(NOT archive)
    get_target_property(archive tg_owt::tg_owt IMPORTED_LOCATION)
  endif()
  set(folder ${PROJECT_BINARY_DIR}/webrtc-symbols/$<CONFIG>)
  set(stamp ${folder}/symbols.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    BYPRODUCTS ${folder}/symbols.txt ${folder}/symbols.rsp ${folder}/dynamic.list
    COMMAND ${CMAKE_COMMAND} -DMODE=list -DLIBRARY=$<TARGET_FILE:zyl_webrtc>
            -DARCHIVE=${archive} -DFOLDER=${folder} -DNM=${CMAKE_NM}
            -P ${ZYL_WEBRTC_SYMBOLS_SCRIPT}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS zyl_webrtc ${archive} ${ZYL_WEBRTC_SYMBOLS_SCRIPT}
    COMMENT "Listing the WebRTC symbols libzyl_webrtc needs"
    VERBATIM)
  add_custom_target(zyl_webrtc_symbols DEPENDS ${stamp})
  set_property(GLOBAL PROPERTY ZYL_WEBRTC_SYMBOLS_FOLDER ${folder})
endfunction()

# zyl_link_webrtc_host(<target>)
#
# Links the archive into an executable that loads libzyl_webrtc.so, pulls in
# and exports the WebRTC symbols the library leaves undefined, and fails the
# build when the executable's dynamic symbol table lacks one of them: ld
# silently leaves out a listed symbol that some input defines hidden.
function(zyl_link_webrtc_host target)
  zyl_webrtc_symbol_list()
  get_property(folder GLOBAL PROPERTY ZYL_WEBRTC_SYMBOLS_FOLDER)
  set(response ${folder}/symbols.rsp)
  add_dependencies(${target} zyl_webrtc_symbols)
  target_link_libraries(${target} PRIVATE tg_owt::tg_owt)
  target_link_options(${target} PRIVATE "LINKER:@${response}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${response})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DMODE=check -DEXECUTABLE=$<TARGET_FILE:${target}>
            -DFOLDER=${folder} -DNM=${CMAKE_NM} -P ${ZYL_WEBRTC_SYMBOLS_SCRIPT}
    VERBATIM)
endfunction()

# zyl_private_signaling_command(<variable>)
#
# Sets <variable> to the command prefix that runs a test in a private
# network where the build's signaling host is 127.0.0.1, so the real
# signaling library reaches a relay the test starts there.
function(zyl_private_signaling_command variable)
  string(REGEX REPLACE "^[a-z]+://([^:/]+).*$" "\\1" signaling_host "${ZYL_SIGNALING_ORIGIN}")
  set(hosts ${PROJECT_BINARY_DIR}/signaling-hosts)
  file(WRITE ${hosts} "127.0.0.1 localhost ${signaling_host}\n")
  set(${variable} sh ${PROJECT_SOURCE_DIR}/tests/support/private_signaling_host.sh ${hosts} PARENT_SCOPE)
endfunction()
