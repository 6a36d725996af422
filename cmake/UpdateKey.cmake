# corvelle_update_pubkey_base64(<out-var>): the minisign public key that
# release signatures must match, as base64 of its key file. It is
# CORVELLE_UPDATE_PUBKEY when the build sets one; otherwise a demo key pair is
# made once per build folder (demo-keys/), whose secret half the demo
# catalogue and the release tests sign with.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/Base64.cmake)

function(corvelle_update_pubkey_base64 out_var)
  if(NOT CORVELLE_UPDATE_PUBKEY STREQUAL "")
    set(${out_var} "${CORVELLE_UPDATE_PUBKEY}" PARENT_SCOPE)
    return()
  endif()
  set(demo_keys ${CMAKE_BINARY_DIR}/demo-keys)
  if(NOT EXISTS ${demo_keys}/demo.pub OR NOT EXISTS ${demo_keys}/demo.key)
    find_program(CORVELLE_MINISIGN minisign REQUIRED)
    file(MAKE_DIRECTORY ${demo_keys})
    execute_process(
      COMMAND ${CORVELLE_MINISIGN} -G -f -W -p ${demo_keys}/demo.pub -s ${demo_keys}/demo.key
      RESULT_VARIABLE keygen_status OUTPUT_QUIET)
    if(NOT keygen_status EQUAL 0)
      message(FATAL_ERROR "minisign could not make the demo update key in ${demo_keys}")
    endif()
  endif()
  corvelle_base64(key_base64 ${demo_keys}/demo.pub)
  set(${out_var} "${key_base64}" PARENT_SCOPE)
endfunction()
