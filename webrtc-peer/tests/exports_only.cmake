# The library's dynamic table defines exactly the 22 zyl_webrtc_* functions.
execute_process(COMMAND ${NM} -D --defined-only -P ${LIBRARY} OUTPUT_VARIABLE text RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "(^|\n)[^ \n]+ [A-Za-z]" lines "${text}")
set(names)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^\n?([^ ]+) .*$" "\\1" name "${line}")
  list(APPEND names "${name}")
endforeach()
list(SORT names)
set(expected
  zyl_webrtc_abi zyl_webrtc_audio zyl_webrtc_bind zyl_webrtc_cancel zyl_webrtc_candidate
  zyl_webrtc_close_stream zyl_webrtc_codec_mask zyl_webrtc_connection_modes zyl_webrtc_contract_revision
  zyl_webrtc_create zyl_webrtc_decoded_frame zyl_webrtc_description zyl_webrtc_destroy
  zyl_webrtc_drop_encoded zyl_webrtc_encoded_frame zyl_webrtc_input zyl_webrtc_note_input
  zyl_webrtc_now_us zyl_webrtc_offer zyl_webrtc_open zyl_webrtc_video zyl_webrtc_write)
list(SORT expected)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "exported: ${names}\nexpected: ${expected}")
endif()
list(LENGTH names count)
message(STATUS "${count} exports")
