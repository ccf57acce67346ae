# cmake -DBINARY_DIR=<build> -DPREFIX=<folder> -DTEST_EXECUTABLE=<real library test> -P installed_layout.cmake
# Installs the build into a fresh prefix and loads the session libraries
# from it, as the installed zyl-stream (<prefix>/bin) finds them. The prefix
# is a new folder under <folder> for each run, so two runs of the suite in
# one build never install over each other.
file(MAKE_DIRECTORY ${PREFIX})
execute_process(COMMAND mktemp -d ${PREFIX}/run.XXXXXX OUTPUT_VARIABLE run OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "no fresh folder under ${PREFIX}")
endif()

function(fail text)
  file(REMOVE_RECURSE ${run})
  message(FATAL_ERROR "${text}")
endfunction()

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BINARY_DIR} --prefix ${run}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  fail("installing into ${run} failed")
endif()
foreach(file bin/zyl-stream lib/zyl-stream/libzyl_webrtc.so.sig lib/zyl-stream/libzyl-signaling.so.sig
             share/zyl-stream/ZYLSmart/sdk-manifest.json share/zyl-stream/ZYLSmart/signaling-manifest.json)
  if(NOT EXISTS ${run}/${file})
    fail("the installed layout lacks ${file}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E env ZYL_BUNDLE_ROOT=${run} ${TEST_EXECUTABLE}
                RESULT_VARIABLE status)
file(REMOVE_RECURSE ${run})
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the installed libraries did not load")
endif()
