cmake_minimum_required(VERSION 3.25)
# The DLL's image as shipped: hardening flags and page-aligned sections in its headers, no SEH
# frame registered by its code, stack canaries, symbols split off and matched, and no build path in
# the DLL, its DWARF file or the import library.
# What each symbol file gives, as the README states it: the PDB public symbols only (for the stacks
# of crash dumps), the DWARF file functions with their source lines.
# -D: DLL, DEBUG, PDB, IMPLIB, OBJDUMP, NM, PDBUTIL, ADDR2LINE, SOURCE_DIR, BINARY_DIR.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/RunChecked.cmake)

run(headers ${OBJDUMP} -p ${DLL})
string(REGEX MATCH "DllCharacteristics[ \t]+([0-9a-fA-F]+)" _ "${headers}")
math(EXPR flags "0x${CMAKE_MATCH_1}")
foreach(flag DYNAMIC_BASE=0x40 NX_COMPAT=0x100 NO_SEH=0x400)
  string(REPLACE "=" ";" pair ${flag})
  list(GET pair 0 name)
  list(GET pair 1 bit)
  math(EXPR set "${flags} & ${bit}")
  if(set EQUAL 0)
    message(FATAL_ERROR "DllCharacteristics 0x${CMAKE_MATCH_1} lacks ${name}")
  endif()
endforeach()
message(STATUS "DllCharacteristics 0x${CMAKE_MATCH_1}: DYNAMIC_BASE NX_COMPAT NO_SEH")

# Sections at page-aligned file offsets, which a loader can map from the file cache as they are.
string(REGEX MATCH "FileAlignment[ \t]+([0-9a-fA-F]+)" _ "${headers}")
math(EXPR alignment "0x${CMAKE_MATCH_1}")
if(NOT alignment EQUAL 4096)
  message(FATAL_ERROR "FileAlignment 0x${CMAKE_MATCH_1}: sections are not page-aligned in the file")
endif()

# NO_SEH holds only while nothing registers an SEH frame: on x86 that means a store to fs:[0],
# the head of the thread's frame chain.
run(code ${OBJDUMP} -d --no-show-raw-insn ${DLL})
string(REGEX MATCHALL "[^\n]*,%fs:0x0\n|[^\n]*,%fs:0\n|[^\n]*,%fs:\\(" stores "${code}")
if(stores)
  message(FATAL_ERROR "the DLL writes the SEH frame chain, so NO_SEH is wrong:\n${stores}")
endif()
string(REGEX MATCHALL "%fs:" fs_uses "${code}")
list(LENGTH fs_uses fs_count)
message(STATUS "no store to fs:[0] (${fs_count} fs: operands in all, all reads)")

run(symbols ${NM} ${DEBUG})
foreach(symbol ___stack_chk_guard ___stack_chk_fail)
  if(NOT symbols MATCHES " ${symbol}\n")
    message(FATAL_ERROR "no ${symbol}: the DLL is built without stack canaries")
  endif()
endforeach()
message(STATUS "stack protector linked (___stack_chk_guard, ___stack_chk_fail)")

# The terminate handler prints nothing: neither the demangler nor the formatted printing that the
# toolchain's own handler needs is linked.
foreach(symbol ___cxa_demangle ___mingw_pformat)
  if(symbols MATCHES " ${symbol}\n")
    message(FATAL_ERROR "${symbol} is linked: the DLL carries the printing terminate handler again")
  endif()
endforeach()
message(STATUS "no demangler, no formatted printing (___cxa_demangle, ___mingw_pformat absent)")

# The PDB is the one the debug directory names: same GUID and age, named without a folder.
string(REGEX MATCH "format RSDS signature ([0-9a-f]+) age ([0-9]+) pdb ([^)\n]+)\\)" _ "${headers}")
if(NOT CMAKE_MATCH_1)
  message(FATAL_ERROR "the DLL has no CodeView record:\n${headers}")
endif()
set(record_guid ${CMAKE_MATCH_1})
set(record_age ${CMAKE_MATCH_2})
string(STRIP "${CMAKE_MATCH_3}" record_pdb)
if(NOT record_pdb STREQUAL "zandorEx.pdb")
  message(FATAL_ERROR "the CodeView record names '${record_pdb}', not zandorEx.pdb")
endif()
run(summary ${PDBUTIL} dump -summary ${PDB})
string(REGEX MATCH "GUID: {([0-9A-F-]+)}" _ "${summary}")
string(REPLACE "-" "" pdb_guid "${CMAKE_MATCH_1}")
string(TOLOWER "${pdb_guid}" pdb_guid)
string(REGEX MATCH "Age: ([0-9]+)" _ "${summary}")
set(pdb_age ${CMAKE_MATCH_1})
# objdump prints the record's GUID as llvm-pdbutil prints the PDB's, without the dashes.
set(record_as_guid ${record_guid})
message(STATUS "CodeView record: GUID ${record_as_guid} age ${record_age} pdb ${record_pdb}")
message(STATUS "PDB:             GUID ${pdb_guid} age ${pdb_age}")
if(NOT record_as_guid STREQUAL pdb_guid OR NOT record_age STREQUAL pdb_age)
  message(FATAL_ERROR "the PDB does not match the DLL")
endif()

# The DLL is stripped, and its debug link names the DWARF file beside it.
if(headers MATCHES "Symbol Table|\\.debug_info")
  message(FATAL_ERROR "the DLL still carries symbols")
endif()
run(sections ${OBJDUMP} -h ${DLL})
if(sections MATCHES "\\.debug_")
  message(FATAL_ERROR "the DLL still carries DWARF sections")
endif()
# objdump follows the link as gdb does, checking the CRC it records against the file.
run(link ${OBJDUMP} -Wk ${DLL})
if(NOT link MATCHES "Found separate debug info file: [^\n]*zandorEx.dll.debug\n" OR link MATCHES "CRC does not match")
  message(FATAL_ERROR "the debug link does not lead to zandorEx.dll.debug:\n${link}")
endif()
string(REGEX MATCH "CRC value: 0x[0-9a-f]+" crc "${link}")
run(dwarf ${OBJDUMP} -h ${DEBUG})
if(NOT dwarf MATCHES "\\.debug_info" OR NOT dwarf MATCHES "\\.debug_line")
  message(FATAL_ERROR "the DWARF file lacks .debug_info or .debug_line")
endif()
message(STATUS "stripped DLL, debug link to zandorEx.dll.debug (${crc}, matches; .debug_info, .debug_line)")

# The PDB: a public symbol for every function, exports included, and no module streams, so no
# function records or line numbers. Should it ever hold modules, the README's account is out of date.
run(publics ${PDBUTIL} dump -publics ${PDB})
string(REGEX MATCHALL "S_PUB32" records "${publics}")
list(LENGTH records public_count)
if(public_count LESS 100 OR NOT publics MATCHES "`_ZDP2P_IsInit@0`\n +flags = function")
  message(FATAL_ERROR "the PDB lacks its public symbols (${public_count} found, ZDP2P_IsInit among them?)")
endif()
# Module records may be listed, but none names a source file or holds a function record.
execute_process(COMMAND ${PDBUTIL} dump -modules -symbols ${PDB} OUTPUT_VARIABLE modules ERROR_VARIABLE modules)
if(modules MATCHES "# files: [1-9]|S_[GL]PROC32")
  message(FATAL_ERROR "the PDB now has source files or function records: the README says it holds publics only")
endif()
message(STATUS "PDB: ${public_count} public symbols, no source files or function records")
# The DWARF file: an export's address gives its function and its source line.
string(REGEX MATCH "([0-9a-f]+) T _ZDP2P_IsInit@0\n" _ "${symbols}")
if(NOT CMAKE_MATCH_1)
  message(FATAL_ERROR "ZDP2P_IsInit@0 is not among the DWARF file's symbols")
endif()
run(line ${ADDR2LINE} -f -e ${DEBUG} 0x${CMAKE_MATCH_1})
# The source is named relative to the checkout, so that a debugger run there opens it.
set(source "")
if(line MATCHES "^ZDP2P_IsInit@0\n(\\./)?(src/api/exports_win32\\.cpp):[1-9][0-9]*\n")
  set(source ${CMAKE_MATCH_2})
endif()
if(NOT source OR NOT EXISTS "${SOURCE_DIR}/${source}")
  message(FATAL_ERROR "addr2line on the DWARF file gives no function and checkout-relative line for ZDP2P_IsInit:\n${line}")
endif()
string(REPLACE "\n" " " line "${line}")
message(STATUS "DWARF: 0x${CMAKE_MATCH_1} is ${line}")

foreach(file ${DLL} ${DEBUG} ${IMPLIB})
  file(STRINGS ${file} paths REGEX "${SOURCE_DIR}|${BINARY_DIR}")
  if(paths)
    list(GET paths 0 first)
    message(FATAL_ERROR "${file} names a build path: ${first}")
  endif()
endforeach()
message(STATUS "no build path in the DLL, its DWARF file or the import library")
