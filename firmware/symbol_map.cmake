# Writes the debugger's symbol map of a firmware build: one "address name" line for every
# routine (text symbol) of the linked ROM, in address order.
# Usage: cmake -DNM=m68k-linux-gnu-nm -DELF=demo.elf -DOUT=demo.sym -P symbol_map.cmake
execute_process(COMMAND ${NM} --defined-only -n ${ELF} OUTPUT_VARIABLE listing
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${ELF}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(map "# Routines of the demo firmware: address name\n")
foreach(line IN LISTS lines)
  if(line MATCHES "^([0-9a-fA-F]+) [Tt] ([A-Za-z_][A-Za-z0-9_.]*)$")
    string(APPEND map "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}\n")
  endif()
endforeach()
file(WRITE ${OUT} "${map}")
