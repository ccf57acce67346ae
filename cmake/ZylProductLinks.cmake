# The product website, support address and maker's line the client shows,
# checked when the build is configured. zyl_product_links() checks the three
# cache values and sets zyl_product_website (a trailing "/" removed) and the
# three *_literal values, escaped for a C++ string literal.
#
# Run as a script (cmake -DZYL_PRODUCT_WEBSITE=... -P ZylProductLinks.cmake)
# it checks the given values alone and prints the website it would build in.

include(${CMAKE_CURRENT_LIST_DIR}/ZylHttpsOrigin.cmake)

function(zyl_product_links)
  set(website "${ZYL_PRODUCT_WEBSITE}")
  if(website MATCHES "/$")
    string(REGEX REPLACE "/$" "" website "${website}")
  endif()
  zyl_https_origin_valid(valid "${website}")
  if(NOT valid)
    message(FATAL_ERROR "ZYL_PRODUCT_WEBSITE is \"${ZYL_PRODUCT_WEBSITE}\": it must be https://host or "
      "https://host:port (port 1 to 65535), without a path")
  endif()
  set(label "[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?")
  if(NOT "${ZYL_SUPPORT_EMAIL}" MATCHES "^[A-Za-z0-9._%+-]+@${label}(\\.${label})*$")
    message(FATAL_ERROR "ZYL_SUPPORT_EMAIL is \"${ZYL_SUPPORT_EMAIL}\": it must be a plain address such as "
      "support@example.com")
  endif()
  string(ASCII 9 tab)
  string(ASCII 13 carriage)
  foreach(character "\n" "${carriage}" "${tab}")
    string(FIND "${ZYL_MAKER_LINE}" "${character}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "ZYL_MAKER_LINE must be one line of text")
    endif()
  endforeach()
  string(REPLACE "\\" "\\\\" maker "${ZYL_MAKER_LINE}")
  string(REPLACE "\"" "\\\"" maker "${maker}")
  set(zyl_product_website "${website}" PARENT_SCOPE)
  set(zyl_product_website_literal "${website}" PARENT_SCOPE)
  set(zyl_support_email_literal "${ZYL_SUPPORT_EMAIL}" PARENT_SCOPE)
  set(zyl_maker_line_literal "${maker}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT DEFINED ZYL_SUPPORT_EMAIL)
    set(ZYL_SUPPORT_EMAIL "support@zyl-stream.invalid")
  endif()
  zyl_product_links()
  message(STATUS "ZYL_PRODUCT_WEBSITE: ${zyl_product_website}")
endif()
