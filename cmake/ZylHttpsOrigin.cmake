# zyl_https_origin_valid(<out> <text>): sets <out> TRUE when <text> is an
# https origin, https://host or https://host:port (port 1 to 65535), with no
# path; FALSE otherwise.

function(zyl_https_origin_valid out text)
  set(label "[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?")
  set(valid FALSE)
  if("${text}" MATCHES "^https://${label}(\\.${label})*(:([1-9][0-9]?[0-9]?[0-9]?[0-9]?))?$")
    if("${CMAKE_MATCH_5}" STREQUAL "" OR "${CMAKE_MATCH_5}" LESS_EQUAL 65535)
      set(valid TRUE)
    endif()
  endif()
  set(${out} ${valid} PARENT_SCOPE)
endfunction()
