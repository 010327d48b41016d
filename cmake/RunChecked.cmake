# run(out command args...) runs a command and sets ${out} in the caller's scope to its standard
# output; a command that fails stops the script with the command line and its standard error, so a
# check never goes on with a tool's missing output.
function(run out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE text ERROR_VARIABLE err)
  if(failed)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command}: ${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
