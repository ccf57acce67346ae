# What the application checks its session libraries against, fixed at
# configure time: the signing key of their detached signatures and the
# revision of the WebRTC library build.
#
# ZYL_LIBRARY_SIGNING_KEY names a PEM P-256 private key; when empty, the
# build makes one in its own tree (0600 in a 0700 folder), never committed
# or installed. The application gets only its public half.
find_program(ZYL_OPENSSL openssl REQUIRED)
set(ZYL_LIBRARY_SIGNING_KEY "" CACHE FILEPATH
  "PEM P-256 private key that signs the session libraries; empty: one made in the build tree")
set(zyl_signing_folder ${CMAKE_BINARY_DIR}/library-signing)
if(ZYL_LIBRARY_SIGNING_KEY)
  set(ZYL_LIBRARY_SIGNING_KEY_FILE ${ZYL_LIBRARY_SIGNING_KEY})
else()
  set(ZYL_LIBRARY_SIGNING_KEY_FILE ${zyl_signing_folder}/signing-key.pem)
  if(NOT EXISTS ${ZYL_LIBRARY_SIGNING_KEY_FILE})
    file(MAKE_DIRECTORY ${zyl_signing_folder})
    file(CHMOD ${zyl_signing_folder} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    execute_process(COMMAND ${ZYL_OPENSSL} genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256
                            -out ${ZYL_LIBRARY_SIGNING_KEY_FILE}
                    RESULT_VARIABLE status ERROR_VARIABLE message)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "Cannot make the session libraries' signing key: ${message}")
    endif()
  endif()
  file(CHMOD ${ZYL_LIBRARY_SIGNING_KEY_FILE} PERMISSIONS OWNER_READ OWNER_WRITE)
endif()
file(MAKE_DIRECTORY ${zyl_signing_folder})
execute_process(COMMAND ${ZYL_OPENSSL} pkey -in ${ZYL_LIBRARY_SIGNING_KEY_FILE} -pubout -outform DER
                        -out ${zyl_signing_folder}/public-key.der
                RESULT_VARIABLE status ERROR_VARIABLE message)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Cannot read the public half of ${ZYL_LIBRARY_SIGNING_KEY_FILE}: ${message}")
endif()
file(READ ${zyl_signing_folder}/public-key.der public_hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," ZYL_LIBRARY_PUBLIC_KEY_BYTES "${public_hex}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZYL_LIBRARY_SIGNING_KEY_FILE})

# The WebRTC library build: the packaged WebRTC version and this source
# tree's commit, taken once here and compiled into the application.
execute_process(COMMAND dpkg-query -W -f=\${Version} libtgowt-dev
                OUTPUT_VARIABLE tgowt_version RESULT_VARIABLE status ERROR_QUIET)
if(NOT status EQUAL 0)
  set(tgowt_version "unknown")
endif()
execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} rev-parse HEAD
                OUTPUT_VARIABLE source_commit OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
if(NOT status EQUAL 0)
  set(source_commit "unknown")
endif()
string(SHA1 ZYL_WEBRTC_REVISION "libtgowt-dev ${tgowt_version}\nsource ${source_commit}")

# Where the build writes the real libraries' manifests.
set(ZYL_RECEIPTS_FOLDER ${CMAKE_BINARY_DIR}/receipts/ZYLSmart)

# zyl_library_receipt(<kind webrtc|signaling> <library file> <manifest file> <depends...>):
# after the library links, zyl-library-receipt writes its manifest and its
# detached signature <library file>.sig.
function(zyl_library_receipt kind library manifest)
  add_custom_command(OUTPUT ${manifest} ${library}.sig
    COMMAND zyl-library-receipt ${kind} ${library} ${manifest} ${ZYL_LIBRARY_SIGNING_KEY_FILE}
    DEPENDS zyl-library-receipt ${ARGN}
    COMMENT "Writing the receipts of ${library}"
    VERBATIM)
endfunction()
