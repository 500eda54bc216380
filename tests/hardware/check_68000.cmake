# Fails when the code of a device test program holds an instruction the 68000 lacks:
# the disassembler shows such words as ".short". Line-A words (0xAxxx) are allowed: they
# are the Palm OS trap selectors that follow TRAP #15.
execute_process(COMMAND ${OBJDUMP} -d -j .text -m m68k:68000 ${PROGRAM}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot disassemble ${PROGRAM}")
endif()
string(REGEX MATCHALL "[^\n]*\\.short[^\n]*" foreign "${listing}")
list(FILTER foreign EXCLUDE REGEX "\\.short 0xa[0-9a-f][0-9a-f][0-9a-f]$")
if(foreign)
  list(JOIN foreign "\n" lines)
  message(FATAL_ERROR "${PROGRAM} holds words that are not 68000 instructions:\n${lines}")
endif()
