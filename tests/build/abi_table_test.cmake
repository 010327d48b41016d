# Runs the ABI table generator on small tables: a malformed one stops it with the line at fault, a
# valid one gives the .def files and the rows as the build uses them.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(generate text result_var output_var)
  file(WRITE ${WORK}/table.exports "${text}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DTABLE=${WORK}/table.exports -DOUT=${WORK}/out -P ${GENERATOR}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${result_var} ${result} PARENT_SCOPE)
  # CMake wraps long messages; one blank between words whatever the wrapping.
  string(REGEX REPLACE "[ \t\r\n]+" " " output "${out}${err}")
  set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

set(entries "# two entries\nentry 0 Open 2 word\nentry 1 Close 1 none\n")
set(exports "export Open 2 word -1 Open plain\nexport OpenEx 3 wide 0 Open adapted\nexport Close 1 none - Close plain\n")

# refused(case text message): the table is refused with message, which names its line.
function(refused case text message)
  generate("${text}" result output)
  if(result EQUAL 0)
    message(FATAL_ERROR "case ${case}: the generator accepted\n${text}")
  endif()
  if(NOT output MATCHES "table.exports:[0-9]+: ${message}")
    message(FATAL_ERROR "case ${case}: no clear message (${message}) for\n${text}\n${output}")
  endif()
endfunction()

refused(1 "${entries}exprt Close 1 none - Close plain\n" "a row begins with entry or export")
refused(2 "${entries}${exports}entry 2 Seek 2\n" "an entry row is")
refused(3 "entry 1 Open 2 word\n${exports}" "slot 1 where slot 0 comes next")
refused(4 "entry 0 Open two word\n${exports}" "argument words must be a whole number")
refused(5 "${entries}${exports}export Seek 2 long 0 Open adapted\n" "an export's result is word, wide or none")
refused(6 "${entries}${exports}export Seek 2 word 0 Seek plain\n" "export Seek calls Seek, which is not a listed entry")
refused(7 "${entries}${exports}export Seek 3 word 0 Open plain\n" "plain export Seek has 3 words, its entry Open 2")
refused(8 "${entries}${exports}export Seek 1 word 0 Close plain\n" "plain export Seek and its entry Close must both have a result")
refused(9 "${entries}${exports}export Open 2 word -1 Open plain\n" "export Open is already listed on line 4")
refused(10 "${entries}entry 2 Seek 2 word\n${exports}" "no export calls entry Seek")
refused(11 "${entries}${exports}export Seek 1 none 0 Close adapted\n" "an export without a result has no neutral value")
refused(12 "${entries}${exports}export Seek 2 word 2147483648 Open adapted\n" "the neutral value must be a 32-bit whole number")
refused(13 "${entries}${exports}export Seek; 2 word 0 Open adapted\n" "'Seek\\?' is not a C name")

# 14: a valid table, comments and blank lines between its rows.
generate("${entries}\n${exports}   # trailing comment\n" result output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the generator refused a valid table:\n${output}")
endif()
function(expect file text)
  file(READ ${WORK}/out/${file} content)
  string(FIND "${content}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${file} lacks\n${text}\nit holds\n${content}")
  endif()
endfunction()
expect(zandorEx.def "LIBRARY zandorEx.dll\nEXPORTS\n  Open\n  OpenEx\n  Close\n")
expect(zandorEx_import.def "LIBRARY zandorEx.dll\nEXPORTS\n  Open@8\n  OpenEx@12\n  Close@4\n")
expect(kernel_entry_rows.inc "{\"Open\", 2, true},\n{\"Close\", 1, false},\n")
expect(export_rows.inc "/*  1 */ {\"Open\", 2, \"Open\", ExportResult::Word, -1, true},\n/*  2 */ {\"OpenEx\", 3, \"Open\", ExportResult::Wide, 0, false},\n/*  3 */ {\"Close\", 1, \"Close\", ExportResult::None, 0, true},\n")
file(REMOVE_RECURSE ${WORK})
