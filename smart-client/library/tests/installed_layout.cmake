# cmake -DBINARY_DIR=<build> -DPREFIX=<folder> -DTEST_EXECUTABLE=<real library test> -P installed_layout.cmake
# Installs the build into a fresh prefix and loads the session libraries
# from it, as the installed zyl-stream (<prefix>/bin) finds them.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BINARY_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "installing into ${PREFIX} failed")
endif()
foreach(file bin/zyl-stream lib/zyl-stream/libzyl_webrtc.so.sig lib/zyl-stream/libzyl-signaling.so.sig
             share/zyl-stream/ZYLSmart/sdk-manifest.json share/zyl-stream/ZYLSmart/signaling-manifest.json)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "the installed layout lacks ${file}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E env ZYL_BUNDLE_ROOT=${PREFIX} ${TEST_EXECUTABLE}
                RESULT_VARIABLE status)
file(REMOVE_RECURSE ${PREFIX})
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the installed libraries did not load")
endif()
