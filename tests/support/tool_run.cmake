# run(CODE TEXT ARGS...): runs ${TOOL} with ARGS and stops the script unless it exits with CODE and
# says TEXT on standard output or standard error. For scripts that lay out packages and stores with
# the natively built tool, as a build server does.
function(run expected_code expected_text)
  execute_process(COMMAND ${TOOL} ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL expected_code)
    message(FATAL_ERROR "zandorex-tool ${ARGN}: exit ${code}, expected ${expected_code}\n${out}${err}")
  endif()
  string(FIND "${out}${err}" "${expected_text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "zandorex-tool ${ARGN}: no \"${expected_text}\" in\n${out}${err}")
  endif()
endfunction()
