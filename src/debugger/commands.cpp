// Executing a command line: split it into words and dispatch the first word through the
// command table.
#include "debugger/commands.h"

#include <cstring>

#include "control/problem_report.h"

// A line is checked for length, split into words and handed to the handler whose name equals the
// first word exactly, case included. Names that share a handler, such as "db" and "dw", stay
// distinguishable because the handler also receives the command word. A false result means that no
// handler ran; handlers return nothing, so their own errors do not show in it.
const CommandEntry CommandTable[] = {
    {"r", CommandRegisters},
    {"u", CommandUnassemble},
    {"t", CommandTrace},
    {"p", CommandStepOver},
    {"g", CommandGo},
    {"d", CommandDump},
    {"da", CommandDump},
    {"db", CommandDump},
    {"dw", CommandDump},
    {"dd", CommandDump},
    {"k", CommandStackCrawl},
    {"help", CommandHelp},
    {"?", CommandHelp},
    {"set", CommandSet},
    {"print", CommandPrint},
    {"printf", CommandPrintf},
    {"n", CommandRadix},
    {"e", CommandEnter},
    {"ea", CommandEnter},
    {"eb", CommandEnter},
    {"ew", CommandEnter},
    {"ed", CommandEnter},
    {"ln", CommandListNear},
    {"bp", CommandBreakpointSet},
    {"bl", CommandBreakpointList},
    {"bc", CommandBreakpointClear},
    {"be", CommandBreakpointEnable},
    {"bd", CommandBreakpointDisable},
    {"dh", CommandHeapChunk},
    {"ds", CommandDumpSymbols},
    {nullptr, nullptr},
};

// Needs a non-null first word, since it goes straight to strcmp.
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
  // The words point into this local buffer, so a handler must copy any text it wants to keep after
  // returning.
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
  // An empty or blank line ends here, before its null first word could reach the dispatch. A line
  // holding only "" counts as one empty word and is reported as unknown instead.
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
