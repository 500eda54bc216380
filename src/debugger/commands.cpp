// Executing a command line: split it into words and dispatch the first word through the
// command table.
#include "debugger/commands.h"

#include <cstring>

#include "control/problem_report.h"

const CommandEntry CommandTable[] = {
    {"r", CommandRegisters},      {"u", CommandUnassemble},
    {"t", CommandNotAvailable},   {"p", CommandNotAvailable},
    {"g", CommandNotAvailable},   {"d", CommandNotAvailable},
    {"da", CommandNotAvailable},  {"db", CommandNotAvailable},
    {"dw", CommandNotAvailable},  {"dd", CommandNotAvailable},
    {"k", CommandNotAvailable},   {"help", CommandHelp},
    {"?", CommandHelp},           {"set", CommandSet},
    {"print", CommandPrint},      {"printf", CommandPrintf},
    {"n", CommandRadix},          {"e", CommandNotAvailable},
    {"ea", CommandNotAvailable},  {"eb", CommandNotAvailable},
    {"ew", CommandNotAvailable},  {"ed", CommandNotAvailable},
    {"ln", CommandListNear},      {"bp", CommandNotAvailable},
    {"bl", CommandNotAvailable},  {"bc", CommandNotAvailable},
    {"be", CommandNotAvailable},  {"bd", CommandNotAvailable},
    {"dh", CommandNotAvailable},  {"ds", CommandDumpSymbols},
    {nullptr, nullptr},
};

void CommandNotAvailable(Debugger& dbg, const char* const* words, int) {
  DebuggerPrint(dbg, "Error: the command \"%s\" is not available yet.\n", words[0]);
}

bool DispatchCommand(Debugger& dbg, const char* const* words, int count) {
  for (const CommandEntry* c = CommandTable; c->name; ++c)
    if (std::strcmp(c->name, words[0]) == 0) {
      c->handler(dbg, words, count);
      return true;
    }
  return false;
}

bool ExecuteCommandLine(Debugger& dbg, const char* line) {
  if (std::strlen(line) >= CommandLineSize) {
    AssertMsg(false, "Command length too long");
    return false;
  }
  CommandWords words;
  switch (SplitCommandLine(line, &words)) {
    case SplitOk: break;
    case SplitTooManyWords:
      DebuggerPrint(dbg, "Error: too many words on the line (at most %d).\n", MaxWords - 1);
      return false;
    case SplitTooLong:
      DebuggerPrint(dbg, "Error: the line is too long.\n");
      return false;
  }
  if (words.count == 0) {
    DebuggerPrint(dbg, "Error: Type ? for a list of commands.\n");
    return false;
  }
  if (!DispatchCommand(dbg, words.word, words.count)) {
    DebuggerPrint(dbg, "Error: Don't know the command \"%s\". Type ? for a list of commands.\n",
                  words.word[0]);
    return false;
  }
  return true;
}
