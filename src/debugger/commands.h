// The bodies of the console commands. Each gets the word table (the command word first,
// null after the last word) and the word count, the command included.
#pragma once
#include "debugger/debugger.h"

using CommandHandler = void (*)(Debugger& dbg, const char* const* words, int count);

struct CommandEntry {
  const char* name;
  CommandHandler handler;
};

// The command table, in matching order, ended by a null name.
extern const CommandEntry CommandTable[];

void CommandHelp(Debugger&, const char* const*, int);
void CommandSet(Debugger&, const char* const*, int);
void CommandPrint(Debugger&, const char* const*, int);
void CommandPrintf(Debugger&, const char* const*, int);
void CommandRadix(Debugger&, const char* const*, int);
void CommandListNear(Debugger&, const char* const*, int);
void CommandDumpSymbols(Debugger&, const char* const*, int);
void CommandUnassemble(Debugger&, const char* const*, int);
void CommandRegisters(Debugger&, const char* const*, int);
void CommandGo(Debugger&, const char* const*, int);
void CommandTrace(Debugger&, const char* const*, int);
void CommandStepOver(Debugger&, const char* const*, int);
void CommandBreakpointSet(Debugger&, const char* const*, int);
void CommandBreakpointList(Debugger&, const char* const*, int);
void CommandBreakpointClear(Debugger&, const char* const*, int);
void CommandBreakpointEnable(Debugger&, const char* const*, int);
void CommandBreakpointDisable(Debugger&, const char* const*, int);
void CommandDump(Debugger&, const char* const*, int);
void CommandEnter(Debugger&, const char* const*, int);
void CommandHeapChunk(Debugger&, const char* const*, int);
void CommandStackCrawl(Debugger&, const char* const*, int);

// The help page: "debugger.hlp" in the current directory, else beside the executable, else
// in the installed data folder.
// Tests may point it elsewhere; an empty path restores the default search.
void SetHelpFilePath(const char* path);
