# Runs on the staged release files before they are archived (CPack sets
# CPACK_TEMPORARY_INSTALL_DIRECTORY; cmake -P callers pass it with -D).
#
# Signing: with ZANDOREX_SIGN_CERT (PEM certificate, chain allowed) and ZANDOREX_SIGN_KEY (PEM
# key) in the environment, every staged zandorEx.dll and zandorex-tool.exe gets an Authenticode
# signature over SHA-256, with a timestamp from ZANDOREX_SIGN_TIMESTAMP_URL when that is set, and
# the signature is verified against ZANDOREX_SIGN_CAFILE (default: the system's CA bundle).
# Without a timestamp server the signing time is SOURCE_DATE_EPOCH, so a signed release stays
# reproducible for one key.
#
# Times: with SOURCE_DATE_EPOCH set, every staged file and folder gets that time.
set(stage "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
if(NOT IS_DIRECTORY "${stage}")
  message(FATAL_ERROR "No staged files in '${stage}'")
endif()

set(cert "$ENV{ZANDOREX_SIGN_CERT}")
set(key "$ENV{ZANDOREX_SIGN_KEY}")
if(cert OR key)
  if(NOT cert OR NOT key OR NOT EXISTS "${cert}" OR NOT EXISTS "${key}")
    message(FATAL_ERROR "Signing needs both ZANDOREX_SIGN_CERT and ZANDOREX_SIGN_KEY, as existing files")
  endif()
  find_program(OSSLSIGNCODE osslsigncode REQUIRED)
  set(cafile "$ENV{ZANDOREX_SIGN_CAFILE}")
  if(NOT cafile)
    set(cafile /etc/ssl/certs/ca-certificates.crt)
  endif()
  set(sign_options -h sha256 -n zandorEx)
  if(DEFINED ENV{ZANDOREX_SIGN_TIMESTAMP_URL} AND NOT "$ENV{ZANDOREX_SIGN_TIMESTAMP_URL}" STREQUAL "")
    list(APPEND sign_options -ts "$ENV{ZANDOREX_SIGN_TIMESTAMP_URL}")
  elseif(DEFINED ENV{SOURCE_DATE_EPOCH})
    list(APPEND sign_options -time "$ENV{SOURCE_DATE_EPOCH}")
  endif()
  file(GLOB_RECURSE staged LIST_DIRECTORIES false "${stage}/*.dll" "${stage}/*.exe")
  set(targets "")
  foreach(file IN LISTS staged)
    get_filename_component(name "${file}" NAME)
    if(name STREQUAL "zandorEx.dll" OR name STREQUAL "zandorex-tool.exe")
      list(APPEND targets "${file}")
    endif()
  endforeach()
  if(NOT targets)
    message(FATAL_ERROR "Signing: no zandorEx.dll or zandorex-tool.exe below ${stage}")
  endif()
  foreach(file IN LISTS targets)
    execute_process(COMMAND ${OSSLSIGNCODE} sign -certs "${cert}" -key "${key}" ${sign_options}
                            -in "${file}" -out "${file}.signed"
      RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(failed)
      file(REMOVE "${file}.signed")
      message(FATAL_ERROR "Signing ${file} failed:\n${out}")
    endif()
    file(RENAME "${file}.signed" "${file}")
    execute_process(COMMAND ${OSSLSIGNCODE} verify -CAfile "${cafile}" -in "${file}"
      RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(failed)
      message(FATAL_ERROR "The signature of ${file} does not verify:\n${out}")
    endif()
    get_filename_component(name "${file}" NAME)
    message(STATUS "signed and verified: ${name}")
  endforeach()
endif()

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${stage}/*")
  list(APPEND entries "${stage}")
  foreach(entry IN LISTS entries)
    execute_process(COMMAND touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" "${entry}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "Could not set the time of ${entry}")
    endif()
  endforeach()
endif()
