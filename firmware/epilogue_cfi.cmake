# Adds the frame's end to the unwind information of a C file compiled to assembly (FILE).
# The compiler describes a routine's frame from its LINK on, but not that UNLK takes it
# down again: on the instruction after UNLK (the RTS, or the jump of a tail call) the
# return address lies at the stack pointer, and a debugger that still looks through the
# frame pointer finds the caller's caller instead. GDB needs the right caller there to
# step back over a call (reverse-next, reverse-nexti).
file(READ ${FILE} text)
string(REGEX MATCHALL "\tunlk %fp\n" unlinks "${text}")
# Between the two: directives and labels only (debug line and location marks).
string(REGEX REPLACE "\tunlk %fp\n(((\t\\.|[^\t\n])[^\n]*\n)*)(\t[a-z][^\n]*\n)"
  "\tunlk %fp\n\t.cfi_remember_state\n\t.cfi_def_cfa 15, 4\n\\1\\4\t.cfi_restore_state\n"
  text "${text}")
string(REGEX MATCHALL "\t.cfi_remember_state\n" marked "${text}")
list(LENGTH unlinks unlink_count)
list(LENGTH marked marked_count)
if(NOT unlink_count EQUAL marked_count)
  message(FATAL_ERROR "${FILE}: an UNLK not followed by an instruction (after directives and labels)")
endif()
file(WRITE ${FILE} "${text}")
