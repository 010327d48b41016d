cmake_minimum_required(VERSION 3.25)
# The release's signing step on copies of the DLL and the tool, with a throwaway self-signed
# certificate: both files signed over SHA-256 and verified, the same bytes from two runs, the
# commit time on every staged file, and a refusal when only half of the credentials are given.
# -D: DLL, TOOL, STAGING_SCRIPT, WORK.
find_program(OPENSSL openssl REQUIRED)
find_program(OSSLSIGNCODE osslsigncode REQUIRED)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${OPENSSL} req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=zandorEx throwaway"
    -addext "extendedKeyUsage=codeSigning" -keyout ${WORK}/key.pem -out ${WORK}/cert.pem
  RESULT_VARIABLE failed OUTPUT_QUIET ERROR_VARIABLE err)
if(failed)
  message(FATAL_ERROR "openssl: ${err}")
endif()

set(epoch 1700000000)
function(stage_and_sign name)  # ARGN: the environment
  set(stage ${WORK}/${name})
  file(COPY ${DLL} ${TOOL} DESTINATION ${stage}/runtime/bin)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${ARGN}
      ${CMAKE_COMMAND} -DCPACK_TEMPORARY_INSTALL_DIRECTORY=${stage} -P ${STAGING_SCRIPT}
    RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(failed ${failed} PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
endfunction()

set(credentials ZANDOREX_SIGN_CERT=${WORK}/cert.pem ZANDOREX_SIGN_KEY=${WORK}/key.pem
    ZANDOREX_SIGN_CAFILE=${WORK}/cert.pem SOURCE_DATE_EPOCH=${epoch})
foreach(run first second)
  stage_and_sign(${run} ${credentials})
  if(failed OR NOT out MATCHES "signed and verified: zandorEx.dll" OR NOT out MATCHES "signed and verified: zandorex-tool.exe")
    message(FATAL_ERROR "signing (${run} run) failed:\n${out}")
  endif()
endforeach()

foreach(file zandorEx.dll zandorex-tool.exe)
  set(signed ${WORK}/first/runtime/bin/${file})
  execute_process(COMMAND ${OSSLSIGNCODE} verify -CAfile ${WORK}/cert.pem -in ${signed}
    RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(failed OR NOT out MATCHES "Message digest algorithm *: SHA256" OR NOT out MATCHES "Signature verification: ok")
    message(FATAL_ERROR "${file}: the signature does not verify as SHA-256:\n${out}")
  endif()
  string(REGEX MATCH "Signing time: [^\n]*" time "${out}")
  message(STATUS "${file}: SHA256, signature verification ok, ${time}")
  file(SHA256 ${signed} first)
  file(SHA256 ${WORK}/second/runtime/bin/${file} second)
  if(NOT first STREQUAL second)
    message(FATAL_ERROR "${file}: two signings give different bytes")
  endif()
  file(TIMESTAMP ${signed} mtime "%s" UTC)
  if(NOT mtime STREQUAL epoch)
    message(FATAL_ERROR "${file}: staged time ${mtime}, want ${epoch}")
  endif()
  message(STATUS "${file}: sha256 ${first}, the same from both runs")
endforeach()

stage_and_sign(half ZANDOREX_SIGN_KEY=${WORK}/key.pem)
if(NOT failed OR NOT out MATCHES "needs both ZANDOREX_SIGN_CERT and ZANDOREX_SIGN_KEY")
  message(FATAL_ERROR "a key without a certificate should stop the release:\n${out}")
endif()
message(STATUS "a key without a certificate stops the release")
