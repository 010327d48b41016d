# Configures throw-away builds with several ZANDOREX_MANIFEST_KEY values.
file(REMOVE_RECURSE ${WORK})

function(configure name key result_var output_var)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/${name} -DZANDOREX_MANIFEST_KEY=${key}
            -DZANDOREX_TESTS=OFF -DZANDOREX_TOOL=OFF
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${result_var} ${result} PARENT_SCOPE)
  set(${output_var} "${out}${err}" PARENT_SCOPE)
endfunction()

# 1-4: malformed values stop the configure step with a message naming the setting.
foreach(bad "0123456789ABCDEF0123456789ABCDE" "0123456789ABCDEF0123456789ABCDEF0" "G123456789ABCDEF0123456789ABCDEF" "0x23456789ABCDEF0123456789ABCDEF")
  configure(bad "${bad}" result output)
  if(result EQUAL 0)
    message(FATAL_ERROR "configure accepted the malformed key ${bad}")
  endif()
  if(NOT output MATCHES "ZANDOREX_MANIFEST_KEY must be")
    message(FATAL_ERROR "no clear message for the malformed key ${bad}:\n${output}")
  endif()
endforeach()

# 5: a valid value, in either case, becomes the 16 key bytes in order.
configure(good "00112233445566778899aabbccddEEFF" result output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configure refused a valid key:\n${output}")
endif()
file(READ ${WORK}/good/generated/manifest_key.h header)
string(FIND "${header}" "0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xEE, 0xFF," at)
if(at EQUAL -1)
  message(FATAL_ERROR "the generated key does not hold the configured bytes:\n${header}")
endif()
file(REMOVE_RECURSE ${WORK})
