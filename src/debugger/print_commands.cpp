// "print" (values in hexadecimal) and "printf" (a user's format with integer conversions).
#include "debugger/commands.h"
#include "debugger/evaluator.h"
#include "debugger/printf_format.h"

// An expression that fails prints "<err>" in its own place and the others still follow, so the
// output keeps the order of the arguments.
void CommandPrint(Debugger& dbg, const char* const* words, int count) {
  for (int i = 1; i < count; ++i) {
    uint32_t value = 0;
    int error = 0;
    Evaluate(dbg, words[i], &value, &error);
    if (error) DebuggerPrint(dbg, "<err> ");
    else DebuggerPrint(dbg, "$%lx ", static_cast<unsigned long>(value));
  }
  DebuggerPrint(dbg, "\n");
}

void CommandPrintf(Debugger& dbg, const char* const* words, int count) {
  if (count < 2) {
    DebuggerPrint(dbg, "Error: missing format string\n");
    return;
  }
  // The command word and the format are counted too, so 20 words is the most that fits the 18
  // values. The test must come before the loop that fills the array.
  if (count - 2 > PrintfMaxValues) {
    DebuggerPrint(dbg, "Error: too many arguments (printf takes at most %d values)\n",
                  PrintfMaxValues);
    return;
  }
  uint32_t values[PrintfMaxValues] = {};
  for (int i = 2; i < count; ++i) {
    int error = 0;
    Evaluate(dbg, words[i], &values[i - 2], &error);
    if (error) values[i - 2] = 0;  // a value that does not evaluate counts as 0
  }
  std::string text, error;
  // The whole text is built before anything is printed, so a bad format shows only the error.
  if (!FormatIntegers(words[1], values, count - 2, &text, &error)) {
    DebuggerPrint(dbg, "Error: bad format string: %s\n", error.c_str());
    return;
  }
  DebuggerPrint(dbg, "%s\n", text.c_str());
}
