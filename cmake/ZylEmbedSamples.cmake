# cmake -DMANIFEST=<manifest.txt> -DOUTPUT=<file.cpp> -P ZylEmbedSamples.cmake
#
# Turns the decode probe's built-in key frames (binary files listed in a
# manifest, one "table codec width height depth name [configuration]" row
# each) into C++ arrays and the two sample tables, at build time.
get_filename_component(folder "${MANIFEST}" DIRECTORY)
file(STRINGS "${MANIFEST}" rows REGEX "^[^#]")

set(arrays "")
set(probe_rows "")
set(rtc_rows "")

function(embed name)
  file(READ "${folder}/${name}.bin" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  if(size EQUAL 0)
    message(FATAL_ERROR "${name}.bin is empty")
  endif()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  set(arrays "${arrays}extern const std::uint8_t ${name}[${size}];\nconst std::uint8_t ${name}[${size}] = {${bytes}};\n" PARENT_SCOPE)
endfunction()

foreach(row IN LISTS rows)
  string(REGEX REPLACE "[ \t]+" ";" fields "${row}")
  list(LENGTH fields count)
  if(count LESS 6 OR count GREATER 7)
    message(FATAL_ERROR "bad manifest row: ${row}")
  endif()
  list(GET fields 0 table)
  list(GET fields 1 codec)
  list(GET fields 2 width)
  list(GET fields 3 height)
  list(GET fields 4 depth)
  list(GET fields 5 name)
  embed(${name})
  set(configuration "{}")
  if(count EQUAL 7)
    list(GET fields 6 configuration)
    embed(${configuration})
  endif()
  set(entry "    {${codec}, ${width}, ${height}, ${depth}, ${name}, ${configuration}},\n")
  if(table STREQUAL "probe")
    string(APPEND probe_rows "${entry}")
  elseif(table STREQUAL "rtc-high")
    string(APPEND rtc_rows "${entry}")
  else()
    message(FATAL_ERROR "unknown table '${table}' in: ${row}")
  endif()
endforeach()

set(text "// Generated at build time from ${MANIFEST}.\n#include \"stream-core/receiver/codec_samples.hpp\"\n\nnamespace zyl::core {\n\n${arrays}
std::span<const CodecSample> codecSamples() {\n  static const CodecSample table[] = {\n${probe_rows}  };\n  return table;\n}\n
std::span<const CodecSample> rtcHighSamples() {\n  static const CodecSample table[] = {\n${rtc_rows}  };\n  return table;\n}\n\n}  // namespace zyl::core\n")
# Rewrite only on change, so an unchanged sample set recompiles nothing.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
  if(previous STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${text}")
